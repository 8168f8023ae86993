// vyr-bench-clamstop FILE SECONDS
// Examines FILE with the engine beside this program and calls StopScan from the message pump
// once SECONDS have passed since the call began, then prints how long the call took to return
// after that. bench/clamav-stop.sh runs it on an object that libclamav is slow on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineLibrary.h"

using namespace vyrbench;

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point g_began, g_stopped;
double g_stopAfter = 0;
StopScanFn g_stopScan = nullptr;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void ExternalIndicate(MvString, MvString, uint8_t, uint8_t) {}

__attribute__((visibility("default"))) void ExternalProcessMessages(void) {
  if (!g_stopScan || g_stopped != Clock::time_point{}) return;
  if (Seconds(Clock::now() - g_began) < g_stopAfter) return;
  g_stopped = Clock::now();
  g_stopScan();
}

}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE SECONDS\n", argv[0]);
    return 2;
  }
  g_stopAfter = std::atof(argv[2]);
  EngineLibrary library;
  if (!EngineLibrary::loadAndStart("vyr-bench-clamstop", library)) return 1;
  const EngineFunctions& engine = library.functions();
  ScanSession session(engine);
  g_stopScan = engine.stopScan;
  g_began = Clock::now();
  const unsigned status = session.scan(argv[1]);
  const Clock::time_point returned = Clock::now();
  if (g_stopped == Clock::time_point{}) {
    std::printf("not stopped: the call returned after %.3f s (status %u)\n",
                Seconds(returned - g_began), status);
    return 1;
  }
  std::printf("stopped after %.3f s; the call returned %.3f s after the stop (status %u)\n",
              Seconds(g_stopped - g_began), Seconds(returned - g_stopped), status);
  return 0;
}

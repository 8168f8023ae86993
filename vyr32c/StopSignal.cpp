#include "vyr32c/StopSignal.h"

#include <signal.h>

namespace {

// A signal handler can reach nothing else: these two are the program's only globals of this kind.
std::atomic<bool> g_stop{false};
std::atomic<StopScanFn> g_engineStop{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<StopScanFn>::is_always_lock_free);

void OnStopSignal(int) {
  g_stop.store(true);
  if (const StopScanFn stop = g_engineStop.load()) stop();
}

}  // namespace

namespace StopSignal {

void Install(StopScanFn engineStop) {
  g_engineStop.store(engineStop);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& Flag() { return g_stop; }

}  // namespace StopSignal

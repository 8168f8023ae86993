// vyr-bench-micro [benchmark options] SAMPLES_DIR
// Times single ToolsScan calls through the engine's C interface on the sample files the data
// generator wrote, beside a plain read of the same file, so that the engine's own cost shows.
// The engine is the one beside this program; its bases/ decides the rules.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "HoldWatch.h"

using namespace vyrbench;

namespace {

struct Sample {
  const char* label;
  const char* file;
};

constexpr Sample kSamples[] = {
    {"clean_4k", "clean-4k.txt"},
    {"infected_4k", "infected-4k.exe"},
    {"mixed_1m", "mixed-1m.dat"},
    {"mixed_64m", "mixed-64m.dat"},
    {"sparse_1g", "sparse-1g.dat"},
};

long fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// What any scanner pays at least: open, read the whole file, close.
void readWhole(const std::string& path, std::vector<char>& buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [benchmark options] SAMPLES_DIR\n", argv[0]);
    return 2;
  }
  const std::string samplesDir = argv[1];

  EngineLibrary library;
  if (!EngineLibrary::loadAndStart("vyr-bench-micro", library)) return 1;
  const EngineFunctions& engine = library.functions();
  ScanSession session(engine);
  std::vector<char> readBuffer(256 * 1024);

  for (const Sample& sample : kSamples) {
    const std::string path = samplesDir + "/" + sample.file;
    const long size = fileSize(path);
    if (size < 0) {
      std::fprintf(stderr, "vyr-bench-micro: missing sample %s\n", path.c_str());
      return 1;
    }
    const auto unit = size >= (1 << 20) ? benchmark::kMillisecond : benchmark::kMicrosecond;
    // Wall time, as for the whole-corpus runs: reading is part of the engine's work.
    // A large file takes a whole second per call: a few calls, not one.
    const double minTime = size >= (16 << 20) ? 2.0 : 0.5;
    benchmark::RegisterBenchmark(("ToolsScan/" + std::string(sample.label)).c_str(),
                                 [&session, path, size](benchmark::State& state) {
                                   uint8_t result = 0;
                                   double longestHoldMs = 0;
                                   for (auto _ : state) {
                                     StartHoldWatch();
                                     result = session.scan(path);
                                     longestHoldMs = std::max(longestHoldMs, EndHoldWatch());
                                     benchmark::DoNotOptimize(result);
                                   }
                                   state.SetBytesProcessed(state.iterations() * size);
                                   state.counters["status"] = result;
                                   // How long the caller's window would stay frozen at most.
                                   state.counters["hold_ms"] = longestHoldMs;
                                 })
        ->Unit(unit)
        ->UseRealTime()
        ->MinTime(minTime);
    benchmark::RegisterBenchmark(("ReadOnly/" + std::string(sample.label)).c_str(),
                                 [&readBuffer, path, size](benchmark::State& state) {
                                   for (auto _ : state) readWhole(path, readBuffer);
                                   state.SetBytesProcessed(state.iterations() * size);
                                 })
        ->Unit(unit)
        ->UseRealTime()
        ->MinTime(minTime);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine.destroy();
  engine.unloadEngine();
  return 0;
}

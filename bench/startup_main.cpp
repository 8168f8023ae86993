// vyr-bench-startup [benchmark options]
// Times the engine's start-up on a base of 10,000 generated rules: cold (compile the bases and
// write the compiled cache), warm (verify the cache and load it) and compile-only (what a
// start in a read-only program folder costs). The base lives in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Random.h"
#include "RuleGenerator.h"
#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseCache.h"
#include "morvex/bases/BaseLoader.h"
#include "morvex/bases/CachedBases.h"

namespace fs = std::filesystem;
using namespace vyrbench;

namespace {

// Check skips any run whose rule set does not hold exactly this many rules, so every timing covers
// the same full base.
constexpr int kRules = 10000;

// Set once in main before any benchmark runs; all three benchmarks read and write the same folder.
std::string g_folder;

// Deleting both files makes the next LoadFolder compile the rules and write the cache again.
void RemoveCache() {
  fs::remove(fs::path(g_folder) / morvex::BaseCache::kCacheName);
  fs::remove(fs::path(g_folder) / morvex::BaseCache::kSidecarName);
}

void Check(benchmark::State& state, const morvex::RuleSet& rules) {
  if (rules.ruleCount() != kRules) state.SkipWithError("the rules did not all load");
}

// Timing pauses while the cache is removed, so each timed step is only a LoadFolder that has to
// compile and write.
void ColdStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RemoveCache();
    state.ResumeTiming();
    const morvex::CompiledBase base = morvex::CachedBases::LoadFolder(g_folder);
    Check(state, base.rules);
  }
  // After the loop a sidecar must exist, otherwise the cold path never wrote a cache and the
  // timings measured something else.
  if (!fs::exists(fs::path(g_folder) / morvex::BaseCache::kSidecarName))
    state.SkipWithError("no cache was written");
}

void WarmStart(benchmark::State& state) {
  // Runs untimed, so the timed loads all find a cache; an unchanged write time afterwards proves
  // none of them rebuilt it.
  morvex::CachedBases::LoadFolder(g_folder);  // makes sure the cache is there
  const auto cache = fs::path(g_folder) / morvex::BaseCache::kCacheName;
  const auto written = fs::last_write_time(cache);
  for (auto _ : state) {
    const morvex::CompiledBase base = morvex::CachedBases::LoadFolder(g_folder);
    Check(state, base.rules);
  }
  if (fs::last_write_time(cache) != written) state.SkipWithError("the cache was rebuilt");
  // Bytes over 2^20, e.g. 3,145,728 bytes gives 3.0.
  state.counters["cache_MiB"] = static_cast<double>(fs::file_size(cache)) / (1 << 20);
}

// Reads and compiles the rule text directly and never touches the cache files.
void CompileOnly(benchmark::State& state) {
  for (auto _ : state) {
    const morvex::CompiledBase base =
        morvex::BaseLoader::Load(morvex::BaseLoader::ReadFolder(g_folder));
    Check(state, base.rules);
  }
}

BENCHMARK(ColdStart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WarmStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(CompileOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char folder[] = "/tmp/vyr-startup-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("vyr-bench-startup: mkdtemp");
    return 1;
  }
  g_folder = folder;
  {
    // A fixed seed makes every run generate the same rules.
    Random rng(0x5659522D53545254ull);
    RuleGenerator generator(rng);
    std::ofstream out(g_folder + "/bench.yar");
    for (const Rule& rule : generator.generate(kRules)) out << RuleGenerator::render(rule);
    if (!out) {
      std::fprintf(stderr, "vyr-bench-startup: cannot write the base\n");
      return 1;
    }
  }
  std::printf("base: %d generated rules, %.1f MiB of rule text\n", kRules,
              static_cast<double>(fs::file_size(g_folder + "/bench.yar")) / (1 << 20));
  // Stays alive while all benchmarks run; if it is not ready, none of them runs.
  morvex::YaraLibrary yara;
  if (!yara.ready()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_folder);
  return 0;
}

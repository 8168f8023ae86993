// vyr-bench-coldstart [--runs N] FOLDER
// Where the engine's cold start goes: times, on the base files of FOLDER (copied to a
// temporary folder), each step that a start without a compiled cache takes, in the order the
// engine takes them, by calling the same engine functions. Then times the whole cold start (the loader's own entry,
// cache removed first) and the warm start, as a check that the steps add up.
// Every pass runs in a process of its own, as a start does: in a process that has compiled
// before, libyara's allocations come from memory already mapped, and cost far less.
// Prints processor time (user+sys of the pass's process) and wall time per step, min and median.
#include <sys/wait.h>
#include <unistd.h>
#include <yara.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseCache.h"
#include "morvex/bases/BaseLoader.h"
#include "morvex/bases/CachedBases.h"
#include "morvex/bases/FirstPassPlan.h"
#include "morvex/bases/RulesBytes.h"
#include "morvex/firstpass/ConditionProof.h"
#include "morvex/firstpass/FirstPass.h"
#include "morvex/firstpass/RuleSource.h"
#include "morvex/firstpass/StringLiterals.h"

namespace fs = std::filesystem;

namespace {

// Processor time of the whole process, user plus system over all threads, in seconds.
double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Monotonic clock, unaffected by changes to the system time.
double WallNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One sample per run of a step, in run order.
struct Times {
  std::vector<double> cpu, wall;
};

// Steps in the order they were first timed.
class Stopwatch {
 public:
  // Times work() and returns its result. Record's destructor stores the elapsed times after work()
  // returns, so steps that return a value, return void or throw are all recorded. Record holds
  // step by reference, so step must outlive the call.
  template <typename F>
  auto Time(const std::string& step, F&& work) {
    if (!times_.count(step)) order_.push_back(step);
    const double cpu = CpuNow(), wall = WallNow();
    struct Record {
      Stopwatch& self;
      const std::string& step;
      double cpu, wall;
      ~Record() {
        self.times_[step].cpu.push_back(CpuNow() - cpu);
        self.times_[step].wall.push_back(WallNow() - wall);
      }
    } record{*this, step, cpu, wall};
    return work();
  }
  // Records a time measured elsewhere: summed over a loop, or read back from a child process.
  void Add(const std::string& step, double cpu, double wall) {
    if (!times_.count(step)) order_.push_back(step);
    times_[step].cpu.push_back(cpu);
    times_[step].wall.push_back(wall);
  }
  const std::vector<std::string>& order() const { return order_; }
  const Times& times(const std::string& step) const { return times_.at(step); }

 private:
  std::vector<std::string> order_;
  std::map<std::string, Times> times_;
};

double Min(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
// Sorts a copy; an even count averages the middle two, so {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sizes from the step-by-step pass; files stays 0 in the whole-start passes, which main uses to
// tell them apart.
struct Counts {
  size_t files = 0, rules = 0, firstPassRules = 0, alwaysRules = 0, alwaysFiles = 0,
         unreadFiles = 0, literals = 0, cacheBytes = 0, groups = 0;
};

// One cold start, step by step. False when a step failed.
bool StepByStep(const std::string& folder, Stopwatch& watch, Counts& counts) {
  // Each step name passed to watch.Time becomes a row of the printed table.
  const auto bases = watch.Time("read the base files", [&] { return morvex::BaseLoader::ReadFolder(folder); });
  const auto digest = watch.Time("digest of the sources (cache key)",
                                 [&] { return morvex::CachedBases::SourcesDigest(bases); });
  // main removes the cache before each pass, so a cache found here means the pass is not cold, and
  // it fails.
  const bool cached = watch.Time("look for a cache (none)", [&] { return morvex::BaseCache::Load(folder, digest).has_value(); });
  if (cached) return false;
  // Pointers into bases, which lives until the pass ends.
  std::vector<const morvex::BaseText*> all;
  for (const auto& base : bases) all.push_back(&base);

  // The planner's two parts, timed apart: reading the sources and proving the conditions.
  std::vector<std::optional<morvex::SourceFile>> sources = watch.Time("plan: rule source reader", [&] {
    std::vector<std::optional<morvex::SourceFile>> read;
    for (const morvex::BaseText* b : all) read.push_back(morvex::ReadRuleSource(b->text));
    return read;
  });
  // Runs literal extraction and NeededStrings for every rule the reader followed; unreadable
  // sources are skipped.
  watch.Time("plan: literals and condition prover", [&] {
    size_t proven = 0;
    for (const auto& source : sources) {
      if (!source) continue;
      for (const morvex::SourceRule& rule : source->rules) {
        std::vector<size_t> shortest;
        for (const morvex::SourceString& s : rule.strings)
          shortest.push_back(morvex::ShortestLiteral(morvex::LiteralsOf(s)));
        if (morvex::NeededStrings(rule, shortest)) ++proven;
      }
    }
    return proven;
  });
  // PlanFirstPass repeats the reader and prover work, so the two rows above are parts of this one.
  morvex::FirstPassPlan plan = watch.Time("plan: whole (reader + prover + group texts)",
                                          [&] { return morvex::PlanFirstPass(all, {}, true); });
  // A file is tried whole or alone only when its part fails among the others, which none does
  // here.
  // As the loader does, each group is compacted before the next is compiled, so that the next
  // compile reuses the memory given back.
  std::vector<YR_RULES*> compiled;
  // Compile and compaction times are summed over all groups and recorded as one step each.
  double compileCpu = 0, compileWall = 0, compactCpu = 0, compactWall = 0;
  for (const auto& group : plan.groups) {
    const double cpu0 = CpuNow(), wall0 = WallNow();
    // An empty group gets no rules and is not a failure; a non-empty group that fails to compile
    // ends the pass.
    YR_RULES* rules = group.empty() ? nullptr : morvex::BaseLoader::CompileGroup(group, all);
    const double cpu1 = CpuNow(), wall1 = WallNow();
    if (!rules && !group.empty()) return false;
    if (rules) {
      // Only the compacted copy is kept; the original rules are destroyed at once.
      YR_RULES* compact = morvex::RulesBytes::Copy(rules).release();
      yr_rules_destroy(rules);
      rules = compact;
    }
    compileCpu += cpu1 - cpu0, compileWall += wall1 - wall0;
    // Compaction time starts where the compile ended and includes destroying the original.
    compactCpu += CpuNow() - cpu1, compactWall += WallNow() - wall1;
    compiled.push_back(rules);
  }
  watch.Add("libyara: the rule groups compiled", compileCpu, compileWall);
  watch.Add("libyara: each group saved and read back (compacted)", compactCpu, compactWall);
  std::set<size_t> cutWrong;
  std::optional<morvex::GroupMap> map = watch.Time("map the groups' rules to the base", [&] {
    return morvex::MapPlannedGroups(plan, all, {compiled.begin(), compiled.end()}, cutWrong);
  });
  if (!map) return false;
  morvex::CompiledBase base;
  // Pairs each group with its index list; fullIndex is moved out of map.
  for (size_t g = 0; g < compiled.size(); ++g) base.groups.emplace_back(compiled[g], std::move(map->fullIndex[g]));
  std::optional<morvex::RuleSet> rules = watch.Time("rule metadata (names, kinds)", [&] {
    return morvex::BaseLoader::Describe(base.groups, map->ruleCount, static_cast<int>(all.size()));
  });
  if (!rules) return false;
  base.rules = std::move(*rules);
  counts.files = all.size();
  counts.rules = base.rules.ruleCount();
  counts.firstPassRules = plan.firstPassRules;
  counts.literals = plan.literals.size();
  // Group 0 holds the files and rules that always run, as the printed summary calls them.
  counts.alwaysFiles = plan.groups[0].size();
  counts.alwaysRules = base.groups[0].fullIndex().size();
  counts.groups = base.groups.size();
  counts.unreadFiles = 0;
  for (const auto& source : sources) counts.unreadFiles += source ? 0 : 1;
  // The first-pass database and tables are built only when the plan has literals; plan is moved
  // into the tables and not read again.
  if (!plan.literals.empty()) {
    std::vector<morvex::Literal> literals;
    for (const morvex::FirstPassLiteral& l : plan.literals) literals.push_back(l.literal);
    base.firstPass = watch.Time("Hyperscan: first-pass database compiled",
                                [&] { return morvex::FirstPassDatabase::Build(literals); });
    morvex::AddFirstPassTables(std::move(plan), *map, base);
  }
  auto blobs = watch.Time("cache: serialise (libyara rules, Hyperscan database, tables)",
                          [&] { return morvex::CachedBases::ToBlobs(base); });
  if (!blobs) return false;
  for (const auto& [name, bytes] : *blobs) counts.cacheBytes += bytes.size();
  const bool stored = watch.Time("cache: write and sync", [&] { return morvex::BaseCache::Store(folder, digest, *blobs); });
  return stored;
}

// Deletes the cache and its sidecar so the next start is cold; fs::remove returns without error
// when a file is already gone.
void RemoveCache(const std::string& folder) {
  fs::remove(fs::path(folder) / morvex::BaseCache::kCacheName);
  fs::remove(fs::path(folder) / morvex::BaseCache::kSidecarName);
}

}  // namespace

// Takes FOLDER alone, or --runs N FOLDER, where argc is 4 and first is 3. An N below 1 or not a
// number becomes 1.
int main(int argc, char** argv) {
  int runs = 3, first = 1;
  if (argc > 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2])), first = 3;
  if (first + 1 != argc) {
    std::fprintf(stderr, "usage: %s [--runs N] FOLDER\n", argv[0]);
    return 2;
  }
  // Copying the base files into a fresh temporary folder means the cache is written there, never
  // beside FOLDER.
  char temp[] = "/tmp/vyr-coldstart-XXXXXX";
  if (!mkdtemp(temp)) {
    std::perror("vyr-bench-coldstart: mkdtemp");
    return 1;
  }
  const std::string folder = temp;
  for (const auto& entry : fs::directory_iterator(argv[first]))
    if (entry.is_regular_file() && morvex::BaseLoader::IsBaseFileName(entry.path().filename().c_str()))
      fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());

  morvex::YaraLibrary yara;
  if (!yara.ready()) return 1;
  // steps gathers the step-by-step passes; whole gathers the cold and warm starts.
  Stopwatch steps, whole;
  Counts counts;
  // Runs the pass in a child process; its step times come back through a pipe as lines of
  // "step<TAB>cpu<TAB>wall", its counts as one line starting with '#'.
  auto inChild = [&](const std::function<bool(Stopwatch&, Counts&)>& pass, Stopwatch& into) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(fds[0]);
      Stopwatch watch;
      Counts mine;
      const bool ok = pass(watch, mine);
      std::string out;
      // Each child's watch is new, so back() is the only sample of each step.
      for (const std::string& step : watch.order())
        out += step + "\t" + std::to_string(watch.times(step).cpu.back()) + "\t" +
               std::to_string(watch.times(step).wall.back()) + "\n";
      out += "#" + std::to_string(mine.files) + " " + std::to_string(mine.rules) + " " +
             std::to_string(mine.firstPassRules) + " " + std::to_string(mine.alwaysRules) + " " +
             std::to_string(mine.alwaysFiles) + " " + std::to_string(mine.unreadFiles) + " " +
             std::to_string(mine.literals) + " " + std::to_string(mine.cacheBytes) + " " +
             std::to_string(mine.groups) + "\n";
      const char* p = out.data();
      for (size_t left = out.size(); left > 0;) {
        const ssize_t n = write(fds[1], p, left);
        // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent.
        if (n <= 0) _exit(1);
        p += n, left -= static_cast<size_t>(n);
      }
      _exit(ok ? 0 : 1);
    }
    // The parent closes its write end so read sees end of file once the child exits; without this
    // the loop below would block.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that crashed or failed fails the whole pass, and none of its lines are recorded.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      // A last line with no newline is still read: end is npos and at jumps to the end of text.
      const std::string line = text.substr(at, end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      if (line.empty()) continue;
      if (line[0] == '#') {
        Counts c;
        if (std::sscanf(line.c_str() + 1, "%zu %zu %zu %zu %zu %zu %zu %zu %zu", &c.files, &c.rules,
                        &c.firstPassRules, &c.alwaysRules, &c.alwaysFiles, &c.unreadFiles, &c.literals,
                        &c.cacheBytes, &c.groups) != 9)
          return false;
        if (c.files) counts = c;  // only the step-by-step pass counts
        continue;
      }
      // Splits step, cpu and wall at the two tabs; step names contain no tabs.
      const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
      into.Add(line.substr(0, tab1), std::atof(line.c_str() + tab1 + 1), std::atof(line.c_str() + tab2 + 1));
    }
    return true;
  };
  int status = 0;
  // Step-by-step runs come first, and the loop ends at the first failure.
  for (int run = 0; run < runs && status == 0; ++run) {
    RemoveCache(folder);
    if (!inChild([&](Stopwatch& watch, Counts& c) { return StepByStep(folder, watch, c); }, steps)) {
      std::fprintf(stderr, "vyr-bench-coldstart: a step failed\n");
      status = 1;
    }
  }
  for (int run = 0; run < runs && status == 0; ++run) {
    RemoveCache(folder);
    // Each run times a cold start, which writes the cache, then a warm start that reads it; &&
    // skips the warm start when the cold one fails.
    const bool ok = inChild([&](Stopwatch& watch, Counts&) {
      return watch.Time("cold start (the loader's own entry, no cache)", [&] {
        return morvex::CachedBases::LoadFolder(folder).rules.ruleCount() > 0;
      });
    }, whole) && inChild([&](Stopwatch& watch, Counts&) {
      return watch.Time("warm start (cache verified and loaded)", [&] {
        return morvex::CachedBases::LoadFolder(folder).rules.ruleCount() > 0;
      });
    }, whole);
    if (!ok) {
      std::fprintf(stderr, "vyr-bench-coldstart: a start failed\n");
      status = 1;
    }
  }
  // The temporary folder is removed before anything is printed, on failure too.
  fs::remove_all(folder);
  if (status) return status;

  std::printf("%zu base files, %zu rules: %zu in the first pass, %zu always run (from %zu files; %zu files the"
              " reader could not follow); %zu rule groups; %zu literals; cache %.1f MiB; %d runs\n",
              counts.files, counts.rules, counts.firstPassRules, counts.alwaysRules, counts.alwaysFiles,
              counts.unreadFiles, counts.groups, counts.literals, static_cast<double>(counts.cacheBytes) / (1 << 20), runs);
  // The cold start's median processor time is the 100% for the share column.
  double coldCpu = 0;
  for (const std::string& step : whole.order())
    if (step.rfind("cold", 0) == 0) coldCpu = Median(whole.times(step).cpu);
  std::printf("%-62s %9s %9s %9s %7s\n", "step", "CPU min", "CPU med", "wall med", "share");
  // Share is the step's median CPU as a percentage of the cold start's, so 0.5 s out of 2 s gives
  // 25.0%.
  auto row = [&](const std::string& step, const Times& t, bool share) {
    std::printf("%-62s %8.3fs %8.3fs %8.3fs", step.c_str(), Min(t.cpu), Median(t.cpu), Median(t.wall));
    if (share && coldCpu > 0) std::printf(" %6.1f%%", 100 * Median(t.cpu) / coldCpu);
    std::printf("\n");
  };
  double sum = 0;
  for (const std::string& step : steps.order()) {
    // The planner's parts are inside its whole; only the whole counts toward the sum.
    if (step.rfind("plan: rule", 0) == 0 || step.rfind("plan: literals", 0) == 0) {
      row("  " + step, steps.times(step), true);
      continue;
    }
    row(step, steps.times(step), true);
    // The sum is printed beside the cold start row to check that the steps add up.
    sum += Median(steps.times(step).cpu);
  }
  std::printf("%-62s %19.3fs\n", "sum of the steps (medians)", sum);
  for (const std::string& step : whole.order()) row(step, whole.times(step), false);
  return 0;
}

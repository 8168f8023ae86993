// How the engine tells a slow object: the processor time of the thread that did the work, the
// rules' parts of it, and the note that names the part of the engine that took it.
#include <gtest/gtest.h>
#include <sched.h>
#include <yara.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "morvex/Matcher.h"
#include "morvex/Pacer.h"
#include "morvex/RuleCosts.h"
#include "morvex/SlowObjectNote.h"
#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseLoader.h"

namespace morvex {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Reads every 32-bit word of the object: about a minute per GiB.
constexpr char kSlowRule[] =
    "rule Slow { condition: for any i in (0..filesize) : (uint32(i) == 0x11223344) }\n";

// Rules compiled straight with libyara, as RuleCosts gets them.
class CompiledRules {
 public:
  explicit CompiledRules(const std::string& text) {
    YR_COMPILER* compiler = nullptr;
    if (yr_compiler_create(&compiler) != ERROR_SUCCESS) return;
    if (yr_compiler_add_string(compiler, text.c_str(), "t") == 0)
      yr_compiler_get_rules(compiler, &rules_);
    yr_compiler_destroy(compiler);
  }
  ~CompiledRules() {
    if (rules_) yr_rules_destroy(rules_);
  }
  CompiledRules(const CompiledRules&) = delete;
  CompiledRules& operator=(const CompiledRules&) = delete;
  YR_RULES* get() const { return rules_; }

 private:
  YR_RULES* rules_ = nullptr;
};

// Each rule's own cost, in ms, and what a run over the bytes costs without any rule. The machine
// gets busy after the first two runs (none and all): every later run takes `slower` times as
// long, as a run measured on the wall clock of a loaded machine would.
struct ModelRuns {
  YR_RULES* rules;
  std::vector<int> costMs;
  int passMs = 10;
  int slower = 1;
  int runs = 0;

  std::optional<nanoseconds> operator()() {
    int64_t ms = passMs;
    for (uint32_t i = 0; i < rules->num_rules; ++i)
      if (!RULE_IS_DISABLED(&rules->rules_table[i])) ms += costMs[i];
    return milliseconds(ms * (runs++ < 2 ? 1 : slower));
  }
};

TEST(RuleCosts, PartsStayBetweenNothingAndTheWholeWhenTheMachineSlowsDownMeanwhile) {
  YaraLibrary yara;
  ASSERT_TRUE(yara.ready());
  std::string text;
  for (int i = 0; i < 8; ++i) text += "rule R" + std::to_string(i) + " { condition: true }\n";
  const CompiledRules rules(text);
  ASSERT_NE(rules.get(), nullptr);
  for (const int slower : {1, 20}) {
    SCOPED_TRACE(slower);
    ModelRuns model{rules.get(), {1, 1, 600, 1, 1, 300, 1, 96}, 10, slower};
    RuleCosts costs(rules.get(), [&] { return model(); });
    const std::vector<RuleCost> slowest = costs.Slowest(3);
    ASSERT_EQ(slowest.size(), 3u);
    const char* names[] = {"t:R2", "t:R5", "t:R7"};
    const double parts[] = {0.6, 0.3, 0.096};
    double sum = 0;
    for (size_t i = 0; i < slowest.size(); ++i) {
      EXPECT_EQ(slowest[i].name, names[i]);
      // A run slowed down is also a longer pass over the bytes, which the halves share.
      EXPECT_NEAR(slowest[i].share, parts[i], 0.05) << slowest[i].name;
      sum += slowest[i].share;
    }
    EXPECT_LE(sum, 1.0);
    for (uint32_t i = 0; i < rules.get()->num_rules; ++i)
      EXPECT_FALSE(RULE_IS_DISABLED(&rules.get()->rules_table[i])) << "enabled again";
  }
}

TEST(RuleCosts, ConditionsThatCostNextToNothingBesideThePassNameNoRule) {
  YaraLibrary yara;
  const CompiledRules rules("rule A { condition: true }\nrule B { condition: true }\n");
  ASSERT_NE(rules.get(), nullptr);
  ModelRuns model{rules.get(), {0, 1}, 200, 1};
  RuleCosts costs(rules.get(), [&] { return model(); });
  EXPECT_TRUE(costs.Slowest(3).empty());
}

TEST(SlowObjectNote, NamesThePartThatTookTheTimeAndTheCostliestRules) {
  const nanoseconds slow = seconds(3);
  const std::vector<RuleCost> rules = {{"slow.yar:Slow", milliseconds(900), 0.904},
                                       {"other.yar:Other", milliseconds(60), 0.0549}};
  const size_t mib = size_t{1} << 20;
  const struct {
    ExaminationTimes took;
    std::vector<RuleCost> slowest;
    size_t objectBytes;
    const char* note;
  } cases[] = {
      {{milliseconds(5600), milliseconds(200)}, rules, 160 * mib,
       "Slow to examine: the YARA rules took 5.6 s; the costliest on its first 1 MiB: "
       "slow.yar:Slow 90%, other.yar:Other 5%"},
      {{milliseconds(100), milliseconds(41040)}, {}, 64 * mib,
       "Slow to examine: libclamav took 41.0 s"},
      {{milliseconds(3000), milliseconds(12500)}, {rules[0]}, 64 * mib,
       "Slow to examine: the YARA rules took 3.0 s, libclamav 12.5 s; the costliest on its first "
       "1 MiB: slow.yar:Slow 90%"},
      {{milliseconds(4000), {}}, {}, 4000 * mib,
       "Slow to examine: the YARA rules took 4.0 s; no rule stood out on its first 1 MiB: the "
       "time is libyara's pass over 4000 MiB"},
      {{milliseconds(3000), {}}, {{"all.yar:All", milliseconds(10), 0.9996}}, 2 * mib,
       "Slow to examine: the YARA rules took 3.0 s; the costliest on its first 1 MiB: all.yar:All "
       "100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(SlowObjectNote(c.took, slow, c.slowest, mib, c.objectBytes), c.note);
  }
}

// Threads that keep one processor busy for as long as they live.
class Spinners {
 public:
  explicit Spinners(int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        while (!done_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~Spinners() {
    done_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::vector<std::thread> threads_;
};

// libyara runs on the matcher's helper thread while the caller waits. The same run is made
// alone, then on a processor shared with two busy threads, where it takes about three times as
// long on the wall clock: the time kept is the helper thread's processor time, about the same
// both times, neither the wall clock's nor that of the thread that waited.
TEST(SlowObjectTime, IsTheProcessorTimeOfTheThreadThatRanTheRules) {
  YaraLibrary yara;
  ASSERT_TRUE(yara.ready());
  const CompiledBase base = BaseLoader::Load({{"slow.yar", kSlowRule}});
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &saved)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  // Threads started from here on inherit it: the matcher's helper and the spinners.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::vector<uint8_t> zeros(8u << 20, 0);
  nanoseconds alone{}, crowded{};
  {
    Matcher matcher(base);
    std::atomic<bool> stop{false};
    Pacer pacer(stop, nullptr);
    pacer.Begin();
    matcher.Attach(&pacer);
    EXPECT_FALSE(matcher.Match(zeros.data(), zeros.size()).failed);
    alone = matcher.lastRunTime();
    {
      const Spinners busy(2);
      EXPECT_FALSE(matcher.Match(zeros.data(), zeros.size()).failed);
    }
    crowded = matcher.lastRunTime();
    matcher.Attach(nullptr);
  }
  EXPECT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  // The waiting thread wakes every few milliseconds and does next to nothing.
  EXPECT_GT(alone, milliseconds(50)) << "the waiting thread's time was kept";
  EXPECT_LT(crowded, alone * 2) << "the wall clock's time was kept: " << crowded.count() / 1000000
                                << " ms crowded, " << alone.count() / 1000000 << " ms alone";
}

}  // namespace
}  // namespace morvex

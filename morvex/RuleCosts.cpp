#include "morvex/RuleCosts.h"

#include <yara.h>

#include <algorithm>
#include <cstdio>
#include <queue>

namespace morvex {
namespace {

struct Group {
  std::vector<uint32_t> rules;
  std::chrono::nanoseconds cost{};
  bool operator<(const Group& other) const { return cost < other.cost; }
};

std::string RuleName(const YR_RULE& rule) {
  std::string name = rule.ns && rule.ns->name ? rule.ns->name : "";
  return name + ":" + (rule.identifier ? rule.identifier : "?");
}

}  // namespace

std::optional<std::chrono::nanoseconds> RuleCosts::TimeGroup(const std::vector<uint32_t>& group) {
  for (uint32_t i = 0; i < rules_->num_rules; ++i) yr_rule_disable(&rules_->rules_table[i]);
  for (uint32_t i : group) yr_rule_enable(&rules_->rules_table[i]);
  return run_();
}

void RuleCosts::EnableAll() {
  for (uint32_t i = 0; i < rules_->num_rules; ++i) yr_rule_enable(&rules_->rules_table[i]);
}

std::vector<RuleCost> RuleCosts::Slowest(size_t count) {
  std::vector<RuleCost> slowest;
  if (!rules_ || rules_->num_rules == 0 || count == 0) return slowest;
  const auto deadline = std::chrono::steady_clock::now() + kBudget;
  std::vector<uint32_t> all(rules_->num_rules);
  for (uint32_t i = 0; i < rules_->num_rules; ++i) all[i] = i;

  // What is left with no rule enabled (reading the bytes, the string search) is no rule's cost.
  const auto none = TimeGroup({});
  const auto whole = none ? TimeGroup(all) : std::nullopt;
  if (!whole) {
    EnableAll();
    return slowest;
  }
  auto cost = [&](std::chrono::nanoseconds t) {
    return std::max(std::chrono::nanoseconds{0}, t - *none);
  };
  const std::chrono::nanoseconds total = cost(*whole);
  std::priority_queue<Group> groups;
  groups.push({std::move(all), total});
  while (!groups.empty() && slowest.size() < count &&
         std::chrono::steady_clock::now() < deadline) {
    Group top = groups.top();
    groups.pop();
    // The rest are each below this, as small as the noise of the measure.
    if (top.cost.count() == 0 || top.cost.count() < total.count() / kNegligible) break;
    if (top.rules.size() == 1) {
      const double share =
          total.count() > 0 ? static_cast<double>(top.cost.count()) / total.count() : 0;
      slowest.push_back({RuleName(rules_->rules_table[top.rules[0]]), top.cost, share});
      continue;
    }
    const auto middle = top.rules.begin() + static_cast<std::ptrdiff_t>(top.rules.size() / 2);
    Group first{{top.rules.begin(), middle}, {}};
    Group second{{middle, top.rules.end()}, {}};
    const auto t1 = TimeGroup(first.rules);
    const auto t2 = t1 ? TimeGroup(second.rules) : std::nullopt;
    if (!t2) break;
    first.cost = cost(*t1);
    second.cost = cost(*t2);
    groups.push(std::move(first));
    groups.push(std::move(second));
  }
  EnableAll();
  return slowest;
}

std::string SlowRulesNote(std::chrono::nanoseconds took, const std::vector<RuleCost>& slowest,
                          size_t sampleBytes, size_t objectBytes) {
  char text[128];
  std::snprintf(text, sizeof text, "Slow to examine: the rules took %.1f s",
                std::chrono::duration<double>(took).count());
  std::string note = text;
  auto size = [](size_t bytes) {
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB"
                               : std::to_string(bytes) + " bytes";
  };
  const std::string sample = size(sampleBytes);
  // On a large file most of the time can be libyara's search through every byte.
  if (slowest.empty())
    return note + "; no rule stood out on its first " + sample +
           ": the time is libyara's pass over " + size(objectBytes);
  note += "; the costliest on its first " + sample + ":";
  for (size_t i = 0; i < slowest.size(); ++i) {
    std::snprintf(text, sizeof text, " %.0f%%", slowest[i].share * 100);
    note += (i ? ", " : " ") + slowest[i].name + text;
  }
  return note;
}

}  // namespace morvex

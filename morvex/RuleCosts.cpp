#include "morvex/RuleCosts.h"

#include <yara.h>

#include <algorithm>
#include <queue>

namespace morvex {
namespace {

struct Group {
  std::vector<uint32_t> rules;
  std::chrono::nanoseconds cost{};
  // Its part of the whole, 0 to 1: the part of the group it was split from, shared in the ratio
  // of the two halves' costs as they were measured one right after the other.
  double share = 0;
  bool operator<(const Group& other) const { return share < other.share; }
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
  // Conditions that cost next to nothing beside the pass over the bytes: no rule stands out.
  const std::chrono::nanoseconds total = cost(*whole);
  if (total.count() == 0 || total.count() < none->count() / kNegligible) {
    EnableAll();
    return slowest;
  }
  // Each part is a ratio of two runs made one after the other, never of runs far apart: a
  // machine that slows down or speeds up between them shifts no part past the whole.
  std::priority_queue<Group> groups;
  groups.push({std::move(all), total, 1.0});
  while (!groups.empty() && slowest.size() < count &&
         std::chrono::steady_clock::now() < deadline) {
    Group top = groups.top();
    groups.pop();
    // The rest are each below this, as small as the noise of the measure.
    if (top.share < 1.0 / kNegligible) break;
    if (top.rules.size() == 1) {
      slowest.push_back({RuleName(rules_->rules_table[top.rules[0]]), top.cost, top.share});
      continue;
    }
    const auto middle = top.rules.begin() + static_cast<std::ptrdiff_t>(top.rules.size() / 2);
    Group first{{top.rules.begin(), middle}, {}, 0};
    Group second{{middle, top.rules.end()}, {}, 0};
    const auto t1 = TimeGroup(first.rules);
    const auto t2 = t1 ? TimeGroup(second.rules) : std::nullopt;
    if (!t2) break;
    first.cost = cost(*t1);
    second.cost = cost(*t2);
    const double both = static_cast<double>((first.cost + second.cost).count());
    if (both > 0) {
      first.share = top.share * static_cast<double>(first.cost.count()) / both;
      second.share = top.share * static_cast<double>(second.cost.count()) / both;
    }
    groups.push(std::move(first));
    groups.push(std::move(second));
  }
  EnableAll();
  return slowest;
}

}  // namespace morvex

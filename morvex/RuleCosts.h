#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct YR_RULES;

namespace morvex {

// What one rule costs, as measured by RuleCosts.
struct RuleCost {
  std::string name;  // namespace:identifier, the namespace being the base file
  std::chrono::nanoseconds time{};
  // Its part of the time of all the rules' conditions on the same bytes, from 0 to 1.
  double share = 0;
};

// Finds the rules that cost the time of a libyara scan. This libyara has no profiler built in,
// so the rules are timed here: all at once, none, then in groups with every other rule disabled,
// halving the costliest group until single rules remain (a few dozen runs for thousands of
// rules). The runs go over a sample of the object, so a rule whose cost hangs on bytes past the
// sample is not seen, and a rule that names another is timed without the other.
class RuleCosts {
 public:
  // One libyara run over the bytes with the rules as they are enabled now: the processor time it
  // took, nullopt when the caller was stopped.
  using Runner = std::function<std::optional<std::chrono::nanoseconds>()>;

  RuleCosts(YR_RULES* rules, Runner run) : rules_(rules), run_(std::move(run)) {}

  // Up to count rules, costliest first; fewer when the others cost a negligible part, the call
  // was stopped or the time budget ran out, none when the conditions cost a negligible part
  // beside the pass over the bytes. Every rule is enabled again on return.
  std::vector<RuleCost> Slowest(size_t count);

  // The measuring stops after this much time.
  static constexpr std::chrono::seconds kBudget{5};
  // Rules that cost less than this part of the whole (1/20) are not named.
  static constexpr int64_t kNegligible = 20;

 private:
  std::optional<std::chrono::nanoseconds> TimeGroup(const std::vector<uint32_t>& group);
  void EnableAll();

  YR_RULES* rules_;
  Runner run_;
};

}  // namespace morvex

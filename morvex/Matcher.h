#pragma once

#include <cstddef>
#include <cstdint>

#include "morvex/VirusInfo.h"

struct YR_SCAN_CONTEXT;  // libyara's YR_SCANNER

namespace morvex {

class RuleSet;

// Runs the rules over a buffer with one libyara scanner kept for all calls, in fast mode:
// the engine needs to know which rules matched, not every occurrence.
class Matcher {
 public:
  static constexpr int kNoRule = -1;

  struct Verdict {
    int rule = kNoRule;  // index in the RuleSet, kNoRule when nothing matched
    bool failed = false;  // libyara could not finish the scan
  };

  explicit Matcher(const RuleSet& rules);
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The rule that decides the verdict: the first matching virus rule, otherwise the first
  // matching suspicious rule.
  Verdict Match(const uint8_t* data, size_t size);
  // Matches of rules above this level are passed over.
  void SetLevel(RuleLevel allowed) { allowed_ = allowed; }

 private:
  static int OnMessage(void* context, int message, void* messageData, void* self);

  const RuleSet& rules_;
  YR_SCAN_CONTEXT* scanner_ = nullptr;
  int firstVirus_ = kNoRule;
  int firstSuspicious_ = kNoRule;
  RuleLevel allowed_ = RuleLevel::Signature;
};

}  // namespace morvex

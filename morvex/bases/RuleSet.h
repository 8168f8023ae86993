#pragma once

#include <cstddef>
#include <vector>

#include "morvex/bases/VirusInfo.h"

struct YR_RULES;

namespace morvex {

// Compiled rules and the metadata of each rule, indexed as libyara's rules table.
class RuleSet {
 public:
  RuleSet() = default;
  RuleSet(YR_RULES* rules, std::vector<VirusInfo> infos, int filesLoaded);
  ~RuleSet();
  RuleSet(RuleSet&& other) noexcept;
  RuleSet& operator=(RuleSet&& other) noexcept;
  RuleSet(const RuleSet&) = delete;
  RuleSet& operator=(const RuleSet&) = delete;

  YR_RULES* rules() const { return rules_; }
  const VirusInfo& info(size_t ruleIndex) const { return infos_[ruleIndex]; }
  size_t ruleCount() const { return infos_.size(); }
  // Virus signatures that can report a finding (private ones cannot; heuristic rules name no
  // virus).
  int virusesKnown() const { return virusesKnown_; }
  int filesLoaded() const { return filesLoaded_; }

 private:
  void Release();

  YR_RULES* rules_ = nullptr;
  std::vector<VirusInfo> infos_;
  int virusesKnown_ = 0;
  int filesLoaded_ = 0;
};

}  // namespace morvex

#pragma once

#include <cstddef>
#include <vector>

#include "morvex/bases/VirusInfo.h"

namespace morvex {

// What each rule of a base reports, by the rule's index in the base.
class RuleSet {
 public:
  RuleSet() = default;
  RuleSet(std::vector<VirusInfo> infos, int filesLoaded);

  const VirusInfo& info(size_t ruleIndex) const { return infos_[ruleIndex]; }
  size_t ruleCount() const { return infos_.size(); }
  // Virus signatures that can report a finding (private ones cannot; heuristic rules name no
  // virus).
  int virusesKnown() const { return virusesKnown_; }
  int filesLoaded() const { return filesLoaded_; }

 private:
  std::vector<VirusInfo> infos_;
  int virusesKnown_ = 0;
  int filesLoaded_ = 0;
};

}  // namespace morvex

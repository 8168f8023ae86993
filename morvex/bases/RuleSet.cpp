/*
 * Stores each rule's report info and counts, once, the reporting signature rules.
 */
#include "morvex/bases/RuleSet.h"

#include <utility>

namespace morvex {

RuleSet::RuleSet(std::vector<VirusInfo> infos, int filesLoaded)
    : infos_(std::move(infos)), filesLoaded_(filesLoaded) {
  // Counted here because infos_ has no setter afterwards.
  for (const auto& info : infos_)
    if (info.reports && info.level == RuleLevel::Signature) ++virusesKnown_;
}

}  // namespace morvex

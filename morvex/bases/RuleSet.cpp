#include "morvex/bases/RuleSet.h"

#include <yara.h>

#include <utility>

namespace morvex {

RuleSet::RuleSet(YR_RULES* rules, std::vector<VirusInfo> infos, int filesLoaded)
    : rules_(rules), infos_(std::move(infos)), filesLoaded_(filesLoaded) {
  for (const auto& info : infos_)
    if (info.reports && info.level == RuleLevel::Signature) ++virusesKnown_;
}

RuleSet::~RuleSet() { Release(); }

RuleSet::RuleSet(RuleSet&& other) noexcept { *this = std::move(other); }

RuleSet& RuleSet::operator=(RuleSet&& other) noexcept {
  if (this != &other) {
    Release();
    rules_ = std::exchange(other.rules_, nullptr);
    infos_ = std::move(other.infos_);
    other.infos_.clear();
    virusesKnown_ = std::exchange(other.virusesKnown_, 0);
    filesLoaded_ = std::exchange(other.filesLoaded_, 0);
  }
  return *this;
}

void RuleSet::Release() {
  if (rules_) yr_rules_destroy(rules_);
  rules_ = nullptr;
}

}  // namespace morvex

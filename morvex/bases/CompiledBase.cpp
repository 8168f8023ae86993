#include "morvex/bases/CompiledBase.h"

#include <yara.h>

#include <utility>

namespace morvex {

AlwaysRules::AlwaysRules(YR_RULES* rules, std::vector<int> fullIndex)
    : rules_(rules), fullIndex_(std::move(fullIndex)) {}

AlwaysRules::~AlwaysRules() {
  if (rules_) yr_rules_destroy(rules_);
}

AlwaysRules::AlwaysRules(AlwaysRules&& other) noexcept { *this = std::move(other); }

AlwaysRules& AlwaysRules::operator=(AlwaysRules&& other) noexcept {
  if (this != &other) {
    if (rules_) yr_rules_destroy(rules_);
    rules_ = std::exchange(other.rules_, nullptr);
    fullIndex_ = std::move(other.fullIndex_);
    other.fullIndex_.clear();
  }
  return *this;
}

RuleTrigger FirstPassTrigger(const CompiledBase& base) {
  std::vector<std::vector<int>> literalClauses;
  literalClauses.reserve(base.literals.size());
  for (const FirstPassLiteral& literal : base.literals) literalClauses.push_back(literal.clauses);
  return RuleTrigger(std::move(literalClauses), base.clauseRules);
}

}  // namespace morvex

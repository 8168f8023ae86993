#include "morvex/bases/CompiledBase.h"

#include <yara.h>

#include <utility>

namespace morvex {

RuleGroup::RuleGroup(YR_RULES* rules, std::vector<int> fullIndex)
    : rules_(rules), fullIndex_(std::move(fullIndex)) {}

RuleGroup::~RuleGroup() {
  if (rules_) yr_rules_destroy(rules_);
}

RuleGroup::RuleGroup(RuleGroup&& other) noexcept { *this = std::move(other); }

RuleGroup& RuleGroup::operator=(RuleGroup&& other) noexcept {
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
  return RuleTrigger(std::move(literalClauses), base.clauseRules, base.ruleGroups);
}

}  // namespace morvex

/*
 * Builds the first pass's trigger for a compiled base from its literals' clause ids, clause rules
 * and rule groups.
 */
#include "morvex/bases/CompiledBase.h"

#include <utility>

namespace morvex {

RuleTrigger FirstPassTrigger(const CompiledBase& base) {
  std::vector<std::vector<int>> literalClauses;
  literalClauses.reserve(base.literals.size());
  // The vector's position stays each literal's database id.
  for (const FirstPassLiteral& literal : base.literals) literalClauses.push_back(literal.clauses);
  RuleTrigger trigger(std::move(literalClauses), base.clauseRules, base.ruleGroups);
  if (!base.direct.gates.empty()) trigger.FollowEveryLiteral();
  return trigger;
}

}  // namespace morvex

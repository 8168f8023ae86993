#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "morvex/bases/BaseText.h"
#include "morvex/bases/CompiledBase.h"

struct YR_RULES;

namespace morvex {

// Which rules of a compiled set the first pass can stand in for, and what the rest needs.
struct FirstPassPlan {
  std::vector<FirstPassLiteral> literals;
  std::vector<int> clauseRules;  // as in CompiledBase
  // Per base file with rules that must run on every object: the imports and those rules, with
  // the global rules of the file and every rule they refer to; named as the base (namespace).
  std::vector<BaseText> alwaysTexts;
  size_t firstPassRules = 0;
};

// bases are the files compiled into `full`, in the order they were added. A file whose rules
// this reader cannot follow, or whose rules differ from what libyara made of it, goes whole
// into the always texts.
FirstPassPlan PlanFirstPass(const YR_RULES* full, const std::vector<const BaseText*>& bases);

// For each rule of `subset`, the index of the rule with the same namespace and name in `full`;
// nullopt when one is missing or the order differs.
std::optional<std::vector<int>> MapRules(const YR_RULES* subset, const YR_RULES* full);

}  // namespace morvex

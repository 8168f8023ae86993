#pragma once

#include <cstddef>
#include <vector>

#include "morvex/bases/BaseProblem.h"
#include "morvex/bases/RuleSet.h"
#include "morvex/firstpass/FirstPass.h"
#include "morvex/firstpass/StringLiterals.h"

struct YR_RULES;

namespace morvex {

// Rules compiled on their own that run on every object the first pass rules out, with the
// index of each in the full rule set.
class AlwaysRules {
 public:
  AlwaysRules() = default;
  AlwaysRules(YR_RULES* rules, std::vector<int> fullIndex);
  ~AlwaysRules();
  AlwaysRules(AlwaysRules&& other) noexcept;
  AlwaysRules& operator=(AlwaysRules&& other) noexcept;
  AlwaysRules(const AlwaysRules&) = delete;
  AlwaysRules& operator=(const AlwaysRules&) = delete;

  YR_RULES* rules() const { return rules_; }
  const std::vector<int>& fullIndex() const { return fullIndex_; }
  bool empty() const { return fullIndex_.empty(); }

 private:
  YR_RULES* rules_ = nullptr;
  std::vector<int> fullIndex_;
};

// A literal of the first pass and the clauses (ids in CompiledBase::clauseRules) that it
// satisfies.
struct FirstPassLiteral {
  Literal literal;
  std::vector<int> clauses;
};

// Everything the engine matches with, made once per set of base files.
struct CompiledBase {
  RuleSet rules;
  // Empty: nothing can be ruled out, libyara runs the full rules on every object.
  FirstPassDatabase firstPass;
  // A literal's index is its id in the database.
  std::vector<FirstPassLiteral> literals;
  // The rule (full-set index) of each clause. A first-pass rule can match only where each of
  // its clauses has a literal found.
  std::vector<int> clauseRules;
  // Where the first pass finds none of its literals, only these can match.
  AlwaysRules always;
  // Rules of the full set that are left out where the first pass finds nothing.
  size_t firstPassRules = 0;
  // The base files that did not load (BaseLoader::Load says in which order).
  std::vector<BaseProblem> problems;
};

// The first pass's trigger for this base's literals and clauses.
RuleTrigger FirstPassTrigger(const CompiledBase& base);

}  // namespace morvex

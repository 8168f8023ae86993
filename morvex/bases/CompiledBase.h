#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "morvex/bases/BaseProblem.h"
#include "morvex/bases/RuleSet.h"
#include "morvex/bases/RulesBytes.h"
#include "morvex/bases/Sha256.h"
#include "morvex/firstpass/FirstPass.h"
#include "morvex/firstpass/StringLiterals.h"

struct YR_RULES;

namespace morvex {

// Rules that libyara compiled on their own and runs together, with the index of each in the
// base's rules (RuleSet), in the same order.
class RuleGroup {
 public:
  RuleGroup() = default;
  // Takes the rules over.
  RuleGroup(YR_RULES* rules, std::vector<int> fullIndex)
      : rules_(rules), fullIndex_(std::move(fullIndex)) {}

  YR_RULES* rules() const { return rules_.get(); }
  const std::vector<int>& fullIndex() const { return fullIndex_; }
  bool empty() const { return fullIndex_.empty(); }

 private:
  RulesBytes::Owned rules_;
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
  // Every rule of the base, in the order of the files and of the rules in each.
  RuleSet rules;
  // groups[0] runs on every object. The others hold the rules that the first pass stands in
  // for, each group with the global rules and named rules its own need: a group runs where the
  // first pass lets one of its own rules match. A rule may be in several groups; it gives the
  // same verdict in each.
  std::vector<RuleGroup> groups;
  // Empty: nothing can be ruled out, and there is only group 0.
  FirstPassDatabase firstPass;
  // A literal's index is its id in the database.
  std::vector<FirstPassLiteral> literals;
  // The rule (RuleSet index) of each clause. A first-pass rule can match only where each of
  // its clauses has a literal found.
  std::vector<int> clauseRules;
  // Per rule, the group that runs it where its clauses are satisfied; 0 for the rules of group 0.
  std::vector<int> ruleGroups;
  // Rules that run only where the first pass lets them match.
  size_t firstPassRules = 0;
  // The base files that did not load (BaseLoader::Load says in which order).
  std::vector<BaseProblem> problems;
  // The digest of the base files it was made from (CachedBases::SourcesDigest), when known.
  std::optional<Sha256::Digest> sources;
};

// The first pass's trigger for this base's literals and clauses.
RuleTrigger FirstPassTrigger(const CompiledBase& base);

}  // namespace morvex

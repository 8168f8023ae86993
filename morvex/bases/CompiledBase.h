#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "morvex/bases/BaseProblem.h"
#include "morvex/bases/RuleSet.h"
#include "morvex/bases/RulesBytes.h"
#include "morvex/bases/Sha256.h"
#include "morvex/firstpass/ConditionProgram.h"
#include "morvex/firstpass/ExactStrings.h"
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

// Steps of conditions (ConditionProgram), kept one after the other: [begin, end) of ops.
struct ProgramRange {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool empty() const { return begin == end; }
  bool operator==(const ProgramRange&) const = default;
};

// The rules the engine decides without libyara, from the exact occurrences of their strings,
// and the gates of the rules libyara runs.
struct DirectRules {
  std::vector<ConditionOp> ops;
  struct Rule {
    int rule = 0;  // RuleSet index; the rules in ascending order
    ProgramRange program;
    bool operator==(const Rule&) const = default;
  };
  std::vector<Rule> rules;
  // The forms of their strings, and the databases that find them: the literals, the regular
  // expressions.
  std::vector<ExactPattern> patterns;
  FirstPassDatabase database;
  FirstPassDatabase regexDatabase;
  uint32_t strings = 0;
  // The group that holds the same rules for libyara, run where the exact scan could not be
  // finished; 0 when there are none.
  int fallbackGroup = 0;
  // Per rule of the base, what must hold of the object's size and bytes for it to match;
  // empty for most, and for all when no rule has a gate.
  std::vector<ProgramRange> gates;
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
  DirectRules direct;
  // The base files that did not load (BaseLoader::Load says in which order).
  std::vector<BaseProblem> problems;
  // The digest of the base files it was made from (CachedBases::SourcesDigest), when known.
  std::optional<Sha256::Digest> sources;
};

// The first pass's trigger for this base's literals and clauses.
RuleTrigger FirstPassTrigger(const CompiledBase& base);

}  // namespace morvex

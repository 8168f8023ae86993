#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "morvex/bases/BaseText.h"
#include "morvex/bases/CompiledBase.h"
#include "morvex/firstpass/ConditionProgram.h"
#include "morvex/firstpass/ExactStrings.h"

struct YR_RULES;

namespace morvex {

// A rule of the plan: its base file (index in the files planned) and its place in the file.
struct PlannedRule {
  size_t file = 0;
  size_t rule = 0;
};

// What one base file gives one rule group: the file's imports and some of its rules, or the whole
// file, named as the file (its namespace).
struct PlannedText {
  size_t file = 0;
  std::string text;  // empty for a file taken whole: its own text is compiled
  // The rules libyara must make of the text, in order; for a file taken whole, whatever libyara
  // makes of it.
  std::vector<std::string> rules;
  bool whole = false;
};

// How the rules of the base files are split into groups that libyara compiles on their own, and
// what the first pass looks for. Group 0 holds the files taken whole and the rules without
// clauses, and runs on every object where one of its own rules has no gate or its gate holds;
// the other groups hold the rules the first pass can stand in for, and run where one of theirs
// has every clause satisfied and its gate holding. A
// group also holds the global rules of each file it draws on and every rule they name, so that a
// rule's verdict is the same in any group that holds it.
struct FirstPassPlan {
  std::vector<FirstPassLiteral> literals;
  std::vector<PlannedRule> clauseRules;  // the rule of each clause id
  std::vector<std::vector<PlannedText>> groups;
  struct File {
    bool whole = false;
    // A followed file's rules, and per rule the group that runs it where the first pass lets
    // it match (0: it runs everywhere).
    std::vector<std::string> rules;
    std::vector<int> groups;
  };
  std::vector<File> files;
  size_t firstPassRules = 0;

  // Rules decided without libyara: each rule's condition over the exact occurrences of its
  // strings (ids 0 .. exactStrings - 1), which the exact patterns find. They are compiled for
  // libyara too, in the last group, which runs only where the exact scan cannot be finished.
  struct Program {
    PlannedRule rule;
    std::vector<ConditionOp> ops;
  };
  std::vector<Program> direct;
  std::vector<ExactPattern> exactPatterns;
  uint32_t exactStrings = 0;
  int fallbackGroup = 0;  // 0: no rule is decided without libyara
  // Rules that libyara runs, with what must hold of the object's size and bytes for them to
  // match.
  std::vector<Program> gates;
};

// A group is closed once it holds this many strings (and rules). Each group that runs is a pass
// of libyara over the object, but a group also costs every object it runs on the rules of it
// that cannot match there: one group for all made every object pay for libyara's costliest
// rules (4 to 8 times the processor time on a public collection), where smaller groups run
// them only where their literals are.
constexpr size_t kGroupStrings = 1000;

// The plan over the files, in the order they are compiled. The files in `whole`, those this
// reader cannot follow and, when `firstPass` is false, every file, go whole into group 0.
FirstPassPlan PlanFirstPass(const std::vector<const BaseText*>& bases, const std::set<size_t>& whole,
                            bool firstPass, size_t groupStrings = kGroupStrings);

// Where the rules of compiled groups are in the base, whose order is that of the files, each
// with its rules in order.
struct GroupMap {
  std::vector<std::vector<int>> fullIndex;  // per group, the base index of each of its rules
  std::vector<int> offsets;                 // per file, the base index of its first rule
  size_t ruleCount = 0;
};

// groups[g] is what libyara made of plan.groups[g] (nullptr for an empty group). nullopt when
// some part did not compile to the rules the plan expects, with those parts' files in cutWrong,
// or when the rules are not where the plan put them at all (cutWrong left empty).
std::optional<GroupMap> MapPlannedGroups(const FirstPassPlan& plan, const std::vector<const BaseText*>& bases,
                                         const std::vector<const YR_RULES*>& groups, std::set<size_t>& cutWrong);

// The first pass's tables in the base's indexes: each clause's rule, each rule's group, the
// rules decided without libyara and the gates.
void AddFirstPassTables(FirstPassPlan&& plan, const GroupMap& map, CompiledBase& base);

}  // namespace morvex

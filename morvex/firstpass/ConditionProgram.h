#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <vector>

#include "morvex/firstpass/RuleSource.h"

namespace morvex {

// One step of a condition that the engine evaluates itself, on a stack of values, from what it
// knows of an object without libyara: its size, its bytes at given places, and how often each
// string of the rule occurs in it.
struct ConditionOp {
  enum Code : uint8_t {
    Number,    // pushes value
    Filesize,  // pushes the object's size
    Found,     // pushes whether string `string` occurs
    Count,     // pushes how often string `string` occurs
    Read,      // pops an offset, pushes the integer there (kRead* in arg), undefined past the end
    Add,
    Subtract,
    Compare,   // pops b and a, pushes a REL b (arg: a Relation)
    And,
    Or,
    Not,
    AtLeast,   // pops `string` truth values, pushes whether at least value of them are true
               // (none at all for a value of 0)
    Rule,      // pushes whether the rule decided before as number `string` matched
  };
  enum Relation : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
  static constexpr uint8_t kReadBigEndian = 0x10;
  static constexpr uint8_t kReadSigned = 0x20;
  static constexpr uint8_t kReadWidth = 0x0f;  // 1, 2 or 4 bytes

  uint8_t code = Number;
  uint8_t arg = 0;
  uint32_t string = 0;  // Found, Count: the string's id; AtLeast: how many values it pops
  int64_t value = 0;    // Number; AtLeast: how many must be true

  bool operator==(const ConditionOp&) const = default;
};

// The steps of one condition, and what they look at.
struct ConditionProgram {
  std::vector<ConditionOp> ops;
  // The rule's strings (their indexes in the rule) whose number of occurrences counts, not only
  // whether one occurs.
  std::vector<size_t> counted;
};

// The whole condition of a rule, when it is made only of what ConditionOp knows: and, or, not,
// true and false, strings ($a), their counts (#a), 'N of', 'any of', 'all of' a set of the
// rule's strings, filesize, integers read at an offset (uint8/16/32, int8/16/32, big-endian
// too), + and -, and comparisons. nullopt for anything else (other rules, modules, loops,
// offsets and lengths of matches, 'at', 'in', variables, text operators, ...).
// stringIds maps the rule's string indexes to the ids the program's Found and Count use.
// ruleIds gives, for the name of a rule of the same file above this one, the number it was
// decided as (for Rule), nullopt for a rule this way cannot decide; without it, naming a rule
// makes the condition one this way does not know.
using RuleIds = std::function<std::optional<uint32_t>(const std::string&)>;
std::optional<ConditionProgram> CompileCondition(const SourceRule& rule,
                                                 const std::vector<uint32_t>& stringIds,
                                                 const RuleIds* ruleIds = nullptr);

// The parts of a rule's condition that must all hold for it to match, joined by its top-level
// 'and', and that need nothing but the object's size and bytes: nullopt when there are none.
// A part that reads the pe module's fields stands for the PE header that libyara's pe module
// needs to set them. An object on which the gate does not hold cannot match the rule,
// whatever the rest says.
std::optional<ConditionProgram> CompileGate(const SourceRule& rule);

// The most values a program may hold at once; a deeper condition is left to libyara.
inline constexpr size_t kMaxConditionDepth = 1024;

// What a program may look at.
struct ConditionFacts {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  // Per string id: its occurrences (Found: more than 0).
  const uint32_t* counts = nullptr;
  size_t countSize = 0;
  // Per rule decided before: whether it matched.
  const uint8_t* rules = nullptr;
  size_t ruleCount = 0;
};

// Whether the steps [begin, end) leave true, as libyara's evaluation would: an undefined value
// (a read past the end) makes a comparison undefined, 'not' keeps it undefined, and 'and', 'or'
// and the condition itself take it as false. False for steps that do not make one value.
bool EvaluateCondition(const ConditionOp* begin, const ConditionOp* end, const ConditionFacts& facts);

}  // namespace morvex

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/firstpass/StringLiterals.h"

struct hs_database;
struct hs_scratch;
struct hs_stream;

namespace morvex {

// A Hyperscan streaming database of the literals that the first pass looks for. Empty when there
// is nothing to look for or Hyperscan cannot run here; the engine then runs libyara on everything.
class FirstPassDatabase {
 public:
  FirstPassDatabase() = default;
  static FirstPassDatabase Build(const std::vector<Literal>& literals);
  // Literals with their own Hyperscan flags, each reported under its id.
  // Patterns with their own Hyperscan flags, each reported under its id.
  static FirstPassDatabase BuildPatterns(const std::vector<const char*>& patterns,
                                         const std::vector<unsigned>& flags,
                                         const std::vector<unsigned>& ids);
  static FirstPassDatabase BuildLiterals(const std::vector<const char*>& literals,
                                         const std::vector<size_t>& lengths,
                                         const std::vector<unsigned>& flags,
                                         const std::vector<unsigned>& ids);
  // For a cache of compiled bases: the database as bytes, and back. An empty text is an empty
  // database; bytes that Hyperscan refuses give an empty database.
  std::string Serialize() const;
  static FirstPassDatabase Deserialize(std::string_view bytes);

  bool empty() const { return !db_; }
  hs_database* get() const { return db_.get(); }

 private:
  struct Deleter {
    void operator()(hs_database* db) const;
  };
  std::unique_ptr<hs_database, Deleter> db_;
};

// Which rule groups the literals found in an object let run: a rule can match only where each
// of its clauses has one of its literals found, and its group runs where one of its rules can.
class RuleTrigger {
 public:
  // Fires every group on any literal: nothing is known of the rules.
  RuleTrigger() = default;
  // literalClauses[id]: the clauses that literal id satisfies; clauseRules[clause]: its rule;
  // ruleGroups[rule]: the group that runs it (1 or more for a rule with clauses). Tables that do
  // not fit together make a trigger that fires every group on any literal.
  RuleTrigger(std::vector<std::vector<int>> literalClauses, const std::vector<int>& clauseRules,
              const std::vector<int>& ruleGroups);

  // Rules with gates: a group that has fired may still not run, so the literals are followed
  // to the end.
  void FollowEveryLiteral() { followAll_ = true; }

  void Begin();
  // A literal found; true once every group has fired, when nothing more can be learnt.
  bool Found(unsigned literal);
  bool fired(size_t group) const {
    return all_ || (group < groupFired_.size() && groupFired_[group] == object_);
  }
  bool firedAny() const { return firedGroups_ > 0 || all_; }
  bool allFired() const { return all_; }
  // The rules with every clause satisfied in this object, in the order they were.
  const std::vector<int>& satisfied() const { return satisfiedRules_; }

 private:
  bool known_ = false;
  std::vector<std::vector<int>> literalClauses_;
  std::vector<int> clauseRules_;
  std::vector<int> ruleGroups_;
  std::vector<int> clausesOfRule_;  // by rule
  size_t groupsWithRules_ = 0;
  // Per clause, rule and group, the object they were last counted for, and per rule the clauses
  // satisfied in it.
  std::vector<uint32_t> clauseSeen_;
  std::vector<uint32_t> ruleSeen_;
  std::vector<uint32_t> groupFired_;
  std::vector<int> satisfied_;
  std::vector<int> satisfiedRules_;
  uint32_t object_ = 0;
  size_t firedGroups_ = 0;
  bool all_ = false;
  bool followAll_ = false;
};

// One object's bytes through the database, part after part as they are read, until the
// literals found let some rule match.
class FirstPassScan {
 public:
  FirstPassScan(const FirstPassDatabase& database, RuleTrigger trigger);
  ~FirstPassScan();
  FirstPassScan(const FirstPassScan&) = delete;
  FirstPassScan& operator=(const FirstPassScan&) = delete;

  // False when the database is empty or Hyperscan could not set up a scan.
  bool ready() const { return stream_ != nullptr; }
  void Begin();
  void Feed(const uint8_t* part, size_t size);
  // Whether libyara has to run a group of first-pass rules: the literals found let one of its
  // rules match, or nothing can be ruled out (no stream, a failed scan).
  bool triggered(size_t group) const { return everything_ || trigger_.fired(group); }
  // Whether any group has to run.
  bool triggered() const { return everything_ || trigger_.firedAny(); }
  // Whether only some rules' clauses were looked at: every group must then run.
  bool unsure() const { return everything_ || trigger_.allFired(); }
  const RuleTrigger& trigger() const { return trigger_; }

  // Hyperscan takes 32-bit lengths; parts are cut to this.
  static constexpr size_t kMaxPart = 1u << 20;

 private:
  hs_scratch* scratch_ = nullptr;
  hs_stream* stream_ = nullptr;
  RuleTrigger trigger_;
  bool everything_ = false;
};

}  // namespace morvex

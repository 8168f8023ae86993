#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "morvex/ChunkSink.h"
#include "morvex/HelperThread.h"
#include "morvex/ObjectVariables.h"
#include "morvex/RuleCosts.h"
#include "morvex/bases/VirusInfo.h"
#include "morvex/firstpass/ConditionProgram.h"
#include "morvex/firstpass/ExactStrings.h"
#include "morvex/firstpass/FirstPass.h"

struct YR_SCAN_CONTEXT;  // libyara's YR_SCANNER
struct YR_RULES;

namespace morvex {

struct CompiledBase;
class Pacer;
class RuleGroup;

// Decides which rule an object matches. The rules whose conditions the engine evaluates itself
// are decided from the exact occurrences of their strings (DirectRules). libyara runs the base's
// group 0 and each other group where the first pass found literals that let one of its rules
// match and that rule's gate holds, unless a rule of an earlier group or decided without libyara
// already settles the verdict. libyara runs as plain libyara does (every occurrence of every
// string counts), with one scanner per group kept for all calls.
//
// A condition can keep libyara busy for minutes. While a pacer is attached, libyara runs on a
// helper thread and the calling thread waits for it in slices, letting the host in through the
// pacer; a stop lowers libyara's time limit, which its evaluation checks as it goes, and is
// answered from its callback too. Without a pacer libyara runs on the calling thread.
class Matcher : public ChunkSink {
 public:
  static constexpr int kNoRule = -1;

  struct Verdict {
    int rule = kNoRule;  // index in the base's RuleSet, kNoRule when nothing matched
    bool failed = false;  // libyara could not finish the scan
  };

  explicit Matcher(const CompiledBase& base);
  ~Matcher() override;
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The rule that decides the verdict: the first matching virus rule, otherwise the first
  // matching suspicious rule.
  Verdict Match(const uint8_t* data, size_t size);
  // Matches of rules above this level are passed over.
  void SetLevel(RuleLevel allowed) { allowed_ = allowed; }

  // The same in steps, for bytes that arrive part after part: Begin, every part in order
  // (Take), then Finish with all of the object's bytes.
  void Begin();
  void Take(const uint8_t* part, size_t size) override;
  Verdict Finish(const uint8_t* data, size_t size);

  // The object that the next Match or Finish examines, for the rules' external variables
  // (filetype is taken from the bytes examined). Kept until the next call.
  void SetObject(ObjectVariables object) { object_ = std::move(object); }
  const ObjectVariables& object() const { return object_; }

  // For the length of one engine call; nullptr detaches.
  void Attach(Pacer* pacer) { pacer_ = pacer; }
  // The processor time libyara itself took in the last run.
  std::chrono::nanoseconds lastRunTime() const { return lastRunTime_; }
  // The rules that cost the time of the last run, timed on these bytes (RuleCosts).
  std::vector<RuleCost> SlowestRules(const uint8_t* data, size_t size, size_t count);

  // Of the last object: the rules decided without libyara that match (RuleSet indexes, in
  // order), whether they were decided so, and how many times libyara ran.
  const std::vector<int>& directMatches() const { return directMatches_; }
  bool decidedDirectly() const { return directDone_; }
  size_t libyaraRuns() const { return libyaraRuns_; }

  // For checks against plain libyara: every rule that matches is found, at every level, none
  // passed over once the verdict is known; matches() has them (RuleSet indexes, possibly more
  // than once).
  void FindEveryMatch(bool every) { every_ = every; }
  const std::vector<int>& matches() const { return matches_; }

 private:
  // libyara over the object with one group; false when it could not finish. Its matches join
  // firstVirus_ and firstSuspicious_.
  bool Run(size_t group, const uint8_t* data, size_t size);
  // One libyara scan, paced when a pacer is attached; libyara's result code.
  int Scan(YR_SCAN_CONTEXT* scanner, const uint8_t* data, size_t size);
  // The external variables for these bytes, on the scanner.
  void DefineVariables(YR_SCAN_CONTEXT* scanner, const uint8_t* data, size_t size) const;
  static int OnMessage(void* context, int message, void* messageData, void* self);
  // A rule found to match: the first virus, otherwise the first suspicious rule, decides.
  // True for a virus.
  bool Note(int index);
  // The groups libyara has to run on this object, in groupRuns_.
  void ChooseGroups(const ConditionFacts& facts);
  bool GateHolds(int rule, const ConditionFacts& facts) const;

  const CompiledBase& base_;
  FirstPassScan firstPass_;
  ExactScan exact_;
  std::vector<int> directMatches_;
  std::vector<uint8_t> directResults_;  // by rule of DirectRules
  bool every_ = false;
  std::vector<int> matches_;
  bool directDone_ = false;
  size_t libyaraRuns_ = 0;
  // Per group, the first rule in it that is a virus (INT_MAX for none): a group whose first
  // virus comes after the verdict found so far cannot change it.
  std::vector<int> groupFirstVirus_;
  // Per group: whether it runs on every object (a rule without clauses and without a gate),
  // and its rules without clauses but with a gate, which let it run where one holds.
  std::vector<char> groupAlways_;
  std::vector<std::vector<int>> groupGated_;
  std::vector<char> groupRuns_;
  std::vector<YR_SCAN_CONTEXT*> scanners_;  // by group; none for an empty group
  // The group of the scan in progress, and the one that took longest in the last object.
  const RuleGroup* running_ = nullptr;
  const RuleGroup* slowest_ = nullptr;
  int firstVirus_ = kNoRule;
  int firstSuspicious_ = kNoRule;
  RuleLevel allowed_ = RuleLevel::Signature;
  Pacer* pacer_ = nullptr;
  ObjectVariables object_;
  // Processor time: all groups of the last object, and the last libyara run.
  std::chrono::nanoseconds lastRunTime_{};
  std::chrono::nanoseconds runTime_{};
  HelperThread helper_;  // idle between scans
};

}  // namespace morvex

#include "morvex/Matcher.h"

#include <yara.h>

#include <algorithm>
#include <climits>

#include "morvex/FileType.h"
#include "morvex/Pacer.h"
#include "morvex/ThreadCpuTime.h"
#include "morvex/bases/CompiledBase.h"
#include "morvex/bases/RuleSet.h"
#include "morvex/bases/RulesBytes.h"

namespace morvex {
namespace {

// No fast mode, here or in any other scanner: it keeps only a string's first occurrence, and
// libyara 4.2 lets it do so for strings that `N of SET in (range)` looks at, so such a rule
// would miss where plain libyara matches.
YR_SCAN_CONTEXT* NewScanner(YR_RULES* rules, void* matcher,
                            YR_CALLBACK_FUNC callback) {
  YR_SCAN_CONTEXT* scanner = nullptr;
  if (!rules || yr_scanner_create(rules, &scanner) != ERROR_SUCCESS) return nullptr;
  yr_scanner_set_flags(scanner, SCAN_FLAGS_REPORT_RULES_MATCHING);
  yr_scanner_set_callback(scanner, callback, matcher);
  return scanner;
}

// libyara compares the time a scan has taken with its limit only when a limit is set; this one
// no scan reaches.
constexpr int kNoTimeLimit = INT_MAX;

// Ends a scan running on another thread: its evaluation loop and its string search compare the
// elapsed time with this field as they go, and a limit already passed ends the scan with
// ERROR_SCAN_TIMEOUT. An aligned 64-bit store, which the reading thread sees whole.
void AbortScan(YR_SCAN_CONTEXT* scanner) {
  __atomic_store_n(&scanner->timeout, uint64_t{1}, __ATOMIC_RELAXED);
}

}  // namespace

Matcher::Matcher(const CompiledBase& base)
    : base_(base),
      firstPass_(base.firstPass, FirstPassTrigger(base)),
      exact_(base.direct.database, base.direct.regexDatabase, base.direct.patterns, base.direct.strings) {
  auto callback = [](YR_SCAN_CONTEXT* context, int message, void* messageData, void* self) {
    return OnMessage(context, message, messageData, self);
  };
  for (const RuleGroup& group : base.groups) {
    scanners_.push_back(group.empty() ? nullptr : NewScanner(group.rules(), this, callback));
    int firstVirus = INT_MAX;
    for (int index : group.fullIndex()) {
      if (index >= 0 && static_cast<size_t>(index) < base.rules.ruleCount() &&
          base.rules.info(static_cast<size_t>(index)).kind == VirusKind::Virus) {
        firstVirus = index;
        break;
      }
    }
    groupFirstVirus_.push_back(firstVirus);
  }
  // A group's own rules are those the plan put there, rather than the global and named rules
  // they take along; those without clauses run the group where their gate holds.
  const size_t groups = base.groups.size();
  groupAlways_.assign(groups, 0);
  groupGated_.assign(groups, {});
  // Without first-pass tables every group runs; without gates, group 0 on every object and
  // the others where the first pass lets them.
  if (base.ruleGroups.size() != base.rules.ruleCount()) {
    std::fill(groupAlways_.begin(), groupAlways_.end(), 1);
    return;
  }
  if (base.direct.gates.empty()) {
    if (groups > 0) groupAlways_[0] = 1;
    return;
  }
  std::vector<char> withClauses(base.ruleGroups.size(), 0);
  for (int r : base.clauseRules)
    if (r >= 0 && static_cast<size_t>(r) < withClauses.size()) withClauses[static_cast<size_t>(r)] = 1;
  // The loader and the cache give a gate (maybe empty) to every rule, or none at all.
  for (size_t r = 0; r < base.ruleGroups.size(); ++r) {
    const int g = base.ruleGroups[r];
    if (g < 0 || static_cast<size_t>(g) >= groups || g == base.direct.fallbackGroup || withClauses[r]) continue;
    if (r < base.direct.gates.size() && !base.direct.gates[r].empty()) groupGated_[static_cast<size_t>(g)].push_back(static_cast<int>(r));
    else groupAlways_[static_cast<size_t>(g)] = 1;
  }
}

Matcher::~Matcher() {
  for (YR_SCAN_CONTEXT* scanner : scanners_)
    if (scanner) yr_scanner_destroy(scanner);
}

Matcher::Verdict Matcher::Match(const uint8_t* data, size_t size) {
  Begin();
  // In parts, as if read: the first pass has one way of working for files and memory alike.
  // Between parts the host is let in, and a mapping gives back the pages already passed.
  for (size_t done = 0; done < size; done += FirstPassScan::kMaxPart) {
    Take(data + done, std::min(FirstPassScan::kMaxPart, size - done));
    if (pacer_ && pacer_->Checkpoint()) return Verdict{kNoRule, true};
  }
  return Finish(data, size);
}

void Matcher::Begin() {
  firstPass_.Begin();
  if (!base_.direct.patterns.empty()) exact_.Begin();
  // An object that libyara need not see took none of its time.
  lastRunTime_ = {};
  slowest_ = nullptr;
}

void Matcher::Take(const uint8_t* part, size_t size) {
  firstPass_.Feed(part, size);
  if (!base_.direct.patterns.empty() && exact_.ready()) exact_.Feed(part, size);
}

bool Matcher::Note(int index) {
  if (index < 0 || static_cast<size_t>(index) >= base_.rules.ruleCount()) return false;
  const VirusInfo& info = base_.rules.info(static_cast<size_t>(index));
  // A private rule only helps others.
  if (!info.reports) return false;
  if (every_) {
    matches_.push_back(index);
    return false;
  }
  if (info.level > allowed_) return false;
  if (info.kind == VirusKind::Virus) {
    if (firstVirus_ == kNoRule || index < firstVirus_) firstVirus_ = index;
    return true;
  }
  if (firstSuspicious_ == kNoRule || index < firstSuspicious_) firstSuspicious_ = index;
  return false;
}

bool Matcher::GateHolds(int rule, const ConditionFacts& facts) const {
  const std::vector<ProgramRange>& gates = base_.direct.gates;
  if (rule < 0 || static_cast<size_t>(rule) >= gates.size()) return true;
  const ProgramRange range = gates[static_cast<size_t>(rule)];
  if (range.empty()) return true;
  const ConditionOp* ops = base_.direct.ops.data();
  return EvaluateCondition(ops + range.begin, ops + range.end, facts);
}

void Matcher::ChooseGroups(const ConditionFacts& facts) {
  const size_t groups = base_.groups.size();
  groupRuns_.assign(groups, 0);
  if (groups == 0) return;
  for (size_t g = 0; g < groups; ++g)
    groupRuns_[g] = groupAlways_[g] || std::any_of(groupGated_[g].begin(), groupGated_[g].end(),
                                                   [&](int r) { return GateHolds(r, facts); });
  const size_t fallback = static_cast<size_t>(base_.direct.fallbackGroup);
  if (firstPass_.unsure()) {
    for (size_t g = 1; g < groups; ++g) groupRuns_[g] = 1;
  } else {
    // Where no rule of a group has every clause satisfied and its gate holding, none of them
    // can match.
    for (int r : firstPass_.trigger().satisfied()) {
      const int g = base_.ruleGroups[static_cast<size_t>(r)];
      if (g > 0 && static_cast<size_t>(g) < groups && !groupRuns_[static_cast<size_t>(g)] &&
          GateHolds(r, facts))
        groupRuns_[static_cast<size_t>(g)] = 1;
    }
  }
  // The rules decided without libyara run there only when they could not be.
  if (fallback > 0 && fallback < groups) groupRuns_[fallback] = !directDone_;
}

Matcher::Verdict Matcher::Finish(const uint8_t* data, size_t size) {
  firstVirus_ = kNoRule;
  firstSuspicious_ = kNoRule;
  libyaraRuns_ = 0;
  directMatches_.clear();
  matches_.clear();
  const DirectRules& direct = base_.direct;
  directDone_ = !direct.rules.empty() && (direct.patterns.empty() || exact_.Finish(data, size));
  directResults_.assign(direct.rules.size(), 0);
  ConditionFacts facts{data, size, exact_.counts().data(), exact_.counts().size(), directResults_.data(), 0};
  if (directDone_) {
    // In order: a rule may look at those above it.
    for (size_t i = 0; i < direct.rules.size(); ++i) {
      const DirectRules::Rule& rule = direct.rules[i];
      facts.ruleCount = i;
      if (!EvaluateCondition(direct.ops.data() + rule.program.begin, direct.ops.data() + rule.program.end, facts))
        continue;
      directResults_[i] = 1;
      const bool reports = base_.rules.info(static_cast<size_t>(rule.rule)).reports;
      if (reports) directMatches_.push_back(rule.rule);
      Note(rule.rule);
    }
  }
  facts.ruleCount = 0;
  ChooseGroups(facts);
  bool failed = false;
  std::chrono::nanoseconds longest{};
  for (size_t g = 0; g < base_.groups.size(); ++g) {
    if (base_.groups[g].empty() || !groupRuns_[g]) continue;
    // Only a virus before the one found can change the verdict.
    if (!every_ && firstVirus_ != kNoRule && groupFirstVirus_[g] > firstVirus_) continue;
    if (pacer_ && pacer_->StopRequested()) return Verdict{kNoRule, true};
    ++libyaraRuns_;

    // Each group's first virus ends its run; the first of them all decides.
    failed |= !Run(g, data, size);
    lastRunTime_ += runTime_;
    if (runTime_ >= longest) {
      longest = runTime_;
      slowest_ = &base_.groups[g];
    }
  }
  Verdict verdict;
  verdict.rule = firstVirus_ != kNoRule ? firstVirus_ : firstSuspicious_;
  verdict.failed = failed && verdict.rule == kNoRule;
  return verdict;
}

bool Matcher::Run(size_t group, const uint8_t* data, size_t size) {
  YR_SCAN_CONTEXT* scanner = scanners_[group];
  runTime_ = {};
  if (!scanner) return false;
  running_ = &base_.groups[group];
  DefineVariables(scanner, data, size);
  return Scan(scanner, data, size) == ERROR_SUCCESS;
}

void Matcher::DefineVariables(YR_SCAN_CONTEXT* scanner, const uint8_t* data, size_t size) const {
  const std::string type(FileType(data, size));
  const std::string* values[] = {&object_.filename, &object_.filepath, &object_.extension,
                                 &object_.owner, &type};
  static_assert(std::size(kExternalVariables) == std::size(values));
  // The bases are compiled with every variable defined; a failure leaves the empty default.
  for (size_t i = 0; i < std::size(values); ++i)
    yr_scanner_define_string_variable(scanner, kExternalVariables[i], values[i]->c_str());
}

int Matcher::Scan(YR_SCAN_CONTEXT* scanner, const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  yr_scanner_set_timeout(scanner, kNoTimeLimit);
  // A stop that came before the scan ends it at libyara's first check.
  if (pacer_ && pacer_->StopRequested()) AbortScan(scanner);
  int rc = ERROR_SUCCESS;
  // Timed on the thread that runs it, whichever that is.
  const std::function<void()> scan = [&] {
    const std::chrono::nanoseconds start = ThreadCpuTime();
    rc = yr_scanner_scan_mem(scanner, data ? data : &kNothing, size);
    runTime_ = ThreadCpuTime() - start;
  };
  if (!pacer_) {
    scan();
    return rc;
  }
  bool aborted = false;
  // Half the interval: the host is let in within about one interval of the last time, however
  // the slices fall.
  const HelperThread::Ended ended = helper_.Run(scan, Pacer::kInterval / 2, [&] {
    if (pacer_->Checkpoint() && !aborted) {
      AbortScan(scanner);
      aborted = true;
    }
  });
  // No thread to be had: unpaced, but done.
  if (ended == HelperThread::Ended::NotStarted) scan();
  return rc;
}

std::vector<RuleCost> Matcher::SlowestRules(const uint8_t* data, size_t size, size_t count) {
  if (!slowest_) return {};
  // RuleCosts turns rules off and on while it times them, and other engines may be scanning
  // with the same rules at the time: it works on a copy of the group.
  const RulesBytes::Owned copy = RulesBytes::Copy(slowest_->rules());
  YR_RULES* rules = copy.get();
  if (!rules) return {};
  YR_SCAN_CONTEXT* timer = nullptr;
  if (yr_scanner_create(rules, &timer) != ERROR_SUCCESS) return {};
  // Timed as the matching scanner runs: without fast mode.
  yr_scanner_set_flags(timer, 0);
  yr_scanner_set_callback(
      timer, [](YR_SCAN_CONTEXT*, int, void*, void*) { return CALLBACK_CONTINUE; }, nullptr);
  DefineVariables(timer, data, size);
  RuleCosts costs(rules, [&]() -> std::optional<std::chrono::nanoseconds> {
    const int rc = Scan(timer, data, size);
    if ((pacer_ && pacer_->StopRequested()) || rc == ERROR_SCAN_TIMEOUT) return std::nullopt;
    return runTime_;
  });
  std::vector<RuleCost> slowest = costs.Slowest(count);
  yr_scanner_destroy(timer);
  return slowest;
}

int Matcher::OnMessage(void*, int message, void* messageData, void* selfPtr) {
  auto* self = static_cast<Matcher*>(selfPtr);
  // Called on the helper thread: only the stop flag is read here.
  if (self->pacer_ && self->pacer_->StopRequested()) return CALLBACK_ABORT;
  if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
  const auto* rule = static_cast<const YR_RULE*>(messageData);
  const std::ptrdiff_t at = rule - self->running_->rules()->rules_table;
  const std::vector<int>& fullIndex = self->running_->fullIndex();
  if (at < 0 || static_cast<size_t>(at) >= fullIndex.size()) return CALLBACK_CONTINUE;
  // Matches arrive in rule order (a group keeps the base's), so after a virus the rest of the
  // group cannot decide.
  return self->Note(fullIndex[static_cast<size_t>(at)]) ? CALLBACK_ABORT : CALLBACK_CONTINUE;
}

}  // namespace morvex

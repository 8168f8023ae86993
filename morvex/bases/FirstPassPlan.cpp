#include "morvex/bases/FirstPassPlan.h"

#include <yara.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "morvex/firstpass/ConditionProof.h"
#include "morvex/firstpass/RuleSource.h"
#include "morvex/firstpass/StringLiterals.h"

namespace morvex {
namespace {

class Planner {
 public:
  Planner(FirstPassPlan& plan, size_t groupStrings) : plan_(plan), groupStrings_(groupStrings) {
    // Group 0, then the first group of first-pass rules, which a rule opens when it is empty.
    plan_.groups.resize(2);
  }

  // A file the reader cannot follow, or one it is told to leave whole.
  void Whole(size_t file) {
    plan_.groups[0].push_back({file, {}, {}, true});
    plan_.files.push_back({true, {}, {}});
  }

  void PlanFile(size_t file, const BaseText& base, const SourceFile& source) {
    std::vector<int> groups(source.rules.size(), 0);
    // A global rule decides for every rule of its file: those stay with libyara.
    const bool globals = std::any_of(source.rules.begin(), source.rules.end(),
                                     [](const SourceRule& rule) { return rule.global; });
    // The rules of this file decided without libyara so far, by name: a rule can name those
    // above it.
    std::map<std::string_view, uint32_t> direct;
    const RuleIds named = [&](const std::string& name) -> std::optional<uint32_t> {
      const auto found = direct.find(name);
      if (found == direct.end()) return std::nullopt;
      return found->second;
    };
    for (size_t r = 0; r < source.rules.size(); ++r) {
      const SourceRule& rule = source.rules[r];
      if (!globals && PlanDirect(file, r, rule, named)) {
        direct.emplace(rule.identifier, static_cast<uint32_t>(plan_.direct.size() - 1));
        groups[r] = kFallback;
        continue;
      }
      if (std::optional<ConditionProgram> gate = CompileGate(rule))
        plan_.gates.push_back({{file, r}, std::move(gate->ops)});
      std::vector<std::vector<Literal>> literals;
      std::vector<size_t> shortest;
      for (const SourceString& s : rule.strings) {
        // Hyperscan's compile grows with its patterns; past a bound, runs only.
        literals.push_back(LiteralsOf(s, patterns_ < kMaxPatterns));
        if (!literals.back().empty() && literals.back().front().pattern) ++patterns_;
        shortest.push_back(ShortestLiteral(literals.back()));
      }
      std::optional<StringClauses> clauses = NeededStrings(rule, shortest);
      // A rule without clauses stays in group 0, which runs where the gate of one of its own
      // rules holds (or on every object, for a rule without a gate).
      if (!clauses) continue;
      if (weight_ >= groupStrings_) {
        plan_.groups.emplace_back();
        weight_ = 0;
      }
      groups[r] = static_cast<int>(plan_.groups.size() - 1);
      weight_ += rule.strings.size() + 1;
      ++plan_.firstPassRules;
      for (const std::vector<size_t>& clause : *clauses) {
        const int id = static_cast<int>(plan_.clauseRules.size());
        plan_.clauseRules.push_back({file, r});
        for (size_t s : clause)
          for (const Literal& literal : literals[s]) AddLiteral(literal, id);
      }
    }
    // Each group the file's rules went to gets its part of the file; the groups only grow.
    std::set<int> used(groups.begin(), groups.end());
    for (int group : used) {
      std::vector<PlannedText>& parts = group == kFallback ? fallback_ : plan_.groups[static_cast<size_t>(group)];
      std::vector<bool> keep(source.rules.size());
      for (size_t r = 0; r < source.rules.size(); ++r) keep[r] = groups[r] == group;
      CloseOver(source, keep);
      PlannedText part{file, {}, {}, false};
      for (const std::string& import : source.imports) part.text += import + "\n";
      for (size_t r = 0; r < source.rules.size(); ++r) {
        if (!keep[r]) continue;
        const SourceRule& rule = source.rules[r];
        part.text.append(base.text, rule.begin, rule.end - rule.begin);
        part.text += "\n";
        part.rules.push_back(rule.identifier);
      }
      parts.push_back(std::move(part));
    }
    FirstPassPlan::File planned{false, {}, std::move(groups)};
    for (const SourceRule& rule : source.rules) planned.rules.push_back(rule.identifier);
    plan_.files.push_back(std::move(planned));
  }

  // The rules decided without libyara go to a last group of their own, for libyara to run
  // where the exact scan cannot be finished.
  void Finish() {
    if (fallback_.empty()) return;
    // Group 0 stays, empty or not: the fallback group must be one of the others.
    if (plan_.groups.size() > 1 && plan_.groups.back().empty()) plan_.groups.pop_back();
    plan_.fallbackGroup = static_cast<int>(plan_.groups.size());
    plan_.groups.push_back(std::move(fallback_));
    for (FirstPassPlan::File& file : plan_.files)
      for (int& group : file.groups)
        if (group == kFallback) group = plan_.fallbackGroup;
  }

 private:
  static constexpr int kFallback = -1;

  // A rule whose condition the engine evaluates itself, over strings whose every occurrence
  // Hyperscan finds as libyara does.
  bool PlanDirect(size_t file, size_t r, const SourceRule& rule, const RuleIds& named) {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < rule.strings.size(); ++i) ids.push_back(plan_.exactStrings + static_cast<uint32_t>(i));
    std::optional<ConditionProgram> program = CompileCondition(rule, ids, &named);
    if (!program) return false;
    std::vector<ExactPattern> patterns;
    for (size_t i = 0; i < rule.strings.size(); ++i) {
      const bool counted = std::find(program->counted.begin(), program->counted.end(), i) != program->counted.end();
      std::optional<std::vector<ExactPattern>> forms = ExactPatternsOf(rule.strings[i], ids[i], counted);
      if (!forms) return false;
      patterns.insert(patterns.end(), forms->begin(), forms->end());
    }
    plan_.exactStrings += static_cast<uint32_t>(rule.strings.size());
    plan_.exactPatterns.insert(plan_.exactPatterns.end(), patterns.begin(), patterns.end());
    plan_.direct.push_back({{file, r}, std::move(program->ops)});
    return true;
  }

  void AddLiteral(const Literal& literal, int clause) {
    auto [at, added] = literalIndex_.try_emplace(
        {literal.bytes, literal.caseless, literal.pattern}, plan_.literals.size());
    if (added) plan_.literals.push_back({literal, {}});
    std::vector<int>& clauses = plan_.literals[at->second].clauses;
    if (clauses.empty() || clauses.back() != clause) clauses.push_back(clause);
  }

  // The global rules of the file gate every rule of it, and a rule needs the rules it names.
  // A rule can only name rules above it, so one pass upwards closes the set.
  static void CloseOver(const SourceFile& source, std::vector<bool>& keep) {
    for (size_t r = 0; r < source.rules.size(); ++r)
      if (source.rules[r].global) keep[r] = true;
    for (size_t r = source.rules.size(); r-- > 0;) {
      if (!keep[r]) continue;
      const std::vector<SourceToken>& condition = source.rules[r].condition;
      for (size_t t = 0; t < condition.size(); ++t) {
        if (condition[t].kind != SourceToken::Kind::Identifier) continue;
        const std::string& name = condition[t].text;
        // Loop variables and module fields may share a rule's name: keeping one too many is
        // harmless, missing one is not.
        const bool wildcard = t + 1 < condition.size() && condition[t + 1].IsSymbol("*");
        for (size_t other = 0; other < r; ++other) {
          const std::string& id = source.rules[other].identifier;
          if (wildcard ? id.compare(0, name.size(), name) == 0 : id == name) keep[other] = true;
        }
      }
    }
  }

  // About a millisecond of Hyperscan's compile each.
  static constexpr size_t kMaxPatterns = 500;

  FirstPassPlan& plan_;
  const size_t groupStrings_;
  size_t weight_ = 0;  // of the last group
  size_t patterns_ = 0;
  std::vector<PlannedText> fallback_;
  std::map<std::tuple<std::string, bool, bool>, size_t> literalIndex_;
};

bool HasRepeatedNames(const SourceFile& source) {
  std::set<std::string_view> names;
  for (const SourceRule& rule : source.rules)
    if (!names.insert(rule.identifier).second) return true;
  return false;
}

}  // namespace

FirstPassPlan PlanFirstPass(const std::vector<const BaseText*>& bases, const std::set<size_t>& whole,
                            bool firstPass, size_t groupStrings) {
  FirstPassPlan plan;
  Planner planner(plan, std::max<size_t>(groupStrings, 1));
  std::set<std::string_view> names;
  for (const BaseText* base : bases) {
    // Two files in one namespace cannot be told apart in the compiled rules.
    if (!names.insert(base->name).second) firstPass = false;
  }
  for (size_t file = 0; file < bases.size(); ++file) {
    std::optional<SourceFile> source;
    if (firstPass && !whole.count(file)) source = ReadRuleSource(bases[file]->text);
    // libyara refuses a file that defines a rule twice; parts of it in two groups would not be.
    if (source && !HasRepeatedNames(*source)) planner.PlanFile(file, *bases[file], *source);
    else planner.Whole(file);
  }
  if (plan.groups.back().empty()) plan.groups.pop_back();
  planner.Finish();
  return plan;
}

std::optional<GroupMap> MapPlannedGroups(const FirstPassPlan& plan, const std::vector<const BaseText*>& bases,
                                         const std::vector<const YR_RULES*>& groups, std::set<size_t>& cutWrong) {
  if (groups.size() != plan.groups.size() || plan.files.size() != bases.size()) return std::nullopt;
  std::vector<std::vector<std::string>> fileRules(bases.size());
  for (size_t f = 0; f < bases.size(); ++f) fileRules[f] = plan.files[f].rules;
  std::vector<std::vector<std::pair<std::string_view, std::string_view>>> names(groups.size());
  bool agree = true;
  for (size_t g = 0; g < groups.size(); ++g) {
    const YR_RULE* rule;
    if (groups[g]) {
      yr_rules_foreach(const_cast<YR_RULES*>(groups[g]), rule) { names[g].emplace_back(rule->ns->name, rule->identifier); }
    }
    size_t at = 0;
    for (const PlannedText& part : plan.groups[g]) {
      std::vector<std::string> made;
      for (; at < names[g].size() && names[g][at].first == bases[part.file]->name; ++at)
        made.emplace_back(names[g][at].second);
      if (part.whole) fileRules[part.file] = std::move(made);
      else if (made != part.rules) agree = false, cutWrong.insert(part.file);
    }
    // A rule that no part accounts for.
    if (at != names[g].size()) agree = false;
  }
  if (!agree) return std::nullopt;

  GroupMap map;
  std::map<std::pair<std::string_view, std::string_view>, int> indexOf;
  map.offsets.assign(bases.size(), 0);
  int next = 0;
  for (size_t f = 0; f < bases.size(); ++f) {
    map.offsets[f] = next;
    for (const std::string& rule : fileRules[f])
      indexOf.emplace(std::pair<std::string_view, std::string_view>(bases[f]->name, rule), next++);
  }
  map.ruleCount = static_cast<size_t>(next);
  map.fullIndex.resize(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<int>& index = map.fullIndex[g];
    for (const auto& name : names[g]) {
      const auto found = indexOf.find(name);
      // A group keeps the base's order: its first virus match decides within it.
      if (found == indexOf.end() || (!index.empty() && found->second <= index.back())) return std::nullopt;
      index.push_back(found->second);
    }
  }
  return map;
}

void AddFirstPassTables(FirstPassPlan&& plan, const GroupMap& map, CompiledBase& base) {
  base.ruleGroups.assign(map.ruleCount, 0);
  for (size_t f = 0; f < plan.files.size(); ++f)
    for (size_t r = 0; r < plan.files[f].groups.size(); ++r)
      base.ruleGroups[static_cast<size_t>(map.offsets[f]) + r] = plan.files[f].groups[r];
  base.clauseRules.clear();
  for (const PlannedRule& rule : plan.clauseRules)
    base.clauseRules.push_back(map.offsets[rule.file] + static_cast<int>(rule.rule));
  base.literals = std::move(plan.literals);
  base.firstPassRules = plan.firstPassRules;

  DirectRules& direct = base.direct;
  direct = DirectRules();
  auto add = [&](const std::vector<ConditionOp>& ops) {
    ProgramRange range{static_cast<uint32_t>(direct.ops.size()), 0};
    direct.ops.insert(direct.ops.end(), ops.begin(), ops.end());
    range.end = static_cast<uint32_t>(direct.ops.size());
    return range;
  };
  for (const FirstPassPlan::Program& p : plan.direct)
    direct.rules.push_back({map.offsets[p.rule.file] + static_cast<int>(p.rule.rule), add(p.ops)});
  if (!plan.gates.empty()) direct.gates.assign(map.ruleCount, ProgramRange());
  for (const FirstPassPlan::Program& p : plan.gates)
    direct.gates[static_cast<size_t>(map.offsets[p.rule.file]) + p.rule.rule] = add(p.ops);
  direct.patterns = std::move(plan.exactPatterns);
  direct.strings = plan.exactStrings;
  direct.fallbackGroup = plan.fallbackGroup;
  if (!direct.patterns.empty()) {
    direct.database = BuildExactDatabase(direct.patterns);
    direct.regexDatabase = BuildExactDatabase(direct.patterns, true);
  }
}

}  // namespace morvex

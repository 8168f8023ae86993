#include "morvex/bases/FirstPassPlan.h"

#include <yara.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "morvex/firstpass/ConditionProof.h"
#include "morvex/firstpass/RuleSource.h"
#include "morvex/firstpass/StringLiterals.h"

namespace morvex {
namespace {

struct CompiledRule {
  std::string identifier;
  int fullIndex = 0;
};

// The compiled rules of each namespace, in rule order.
std::map<std::string, std::vector<CompiledRule>> RulesByNamespace(const YR_RULES* rules) {
  std::map<std::string, std::vector<CompiledRule>> byNamespace;
  const YR_RULE* rule;
  int index = 0;
  yr_rules_foreach(const_cast<YR_RULES*>(rules), rule) {
    byNamespace[rule->ns->name].push_back({rule->identifier, index});
    ++index;
  }
  return byNamespace;
}

bool SameRules(const SourceFile& source, const std::vector<CompiledRule>& compiled) {
  if (source.rules.size() != compiled.size()) return false;
  for (size_t i = 0; i < compiled.size(); ++i)
    if (source.rules[i].identifier != compiled[i].identifier) return false;
  return true;
}

class Planner {
 public:
  explicit Planner(FirstPassPlan& plan) : plan_(plan) {}

  void PlanFile(const BaseText& base, const SourceFile& source,
                const std::vector<CompiledRule>& compiled) {
    std::vector<bool> always(source.rules.size(), false);
    bool anyAlways = false;
    for (size_t r = 0; r < source.rules.size(); ++r) {
      const SourceRule& rule = source.rules[r];
      std::vector<std::vector<Literal>> literals;
      std::vector<size_t> shortest;
      for (const SourceString& s : rule.strings) {
        // Hyperscan's compile grows with its patterns; past a bound, runs only.
        literals.push_back(LiteralsOf(s, patterns_ < kMaxPatterns));
        if (!literals.back().empty() && literals.back().front().pattern) ++patterns_;
        shortest.push_back(ShortestLiteral(literals.back()));
      }
      std::optional<StringClauses> clauses = NeededStrings(rule, shortest);
      if (!clauses) {
        always[r] = anyAlways = true;
        continue;
      }
      ++plan_.firstPassRules;
      for (const std::vector<size_t>& clause : *clauses) {
        const int id = static_cast<int>(plan_.clauseRules.size());
        plan_.clauseRules.push_back(compiled[r].fullIndex);
        for (size_t s : clause)
          for (const Literal& literal : literals[s]) AddLiteral(literal, id);
      }
    }
    if (!anyAlways) return;
    CloseOver(source, always);
    std::string text;
    for (const std::string& import : source.imports) text += import + "\n";
    for (size_t r = 0; r < source.rules.size(); ++r) {
      if (!always[r]) continue;
      const SourceRule& rule = source.rules[r];
      text.append(base.text, rule.begin, rule.end - rule.begin);
      text += "\n";
    }
    plan_.alwaysTexts.push_back({base.name, std::move(text)});
  }

 private:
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
    std::map<std::string, size_t> byName;
    for (size_t r = 0; r < source.rules.size(); ++r) {
      byName[source.rules[r].identifier] = r;
      if (source.rules[r].global) keep[r] = true;
    }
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
  size_t patterns_ = 0;
  std::map<std::tuple<std::string, bool, bool>, size_t> literalIndex_;
};

}  // namespace

FirstPassPlan PlanFirstPass(const YR_RULES* full, const std::vector<const BaseText*>& bases) {
  FirstPassPlan plan;
  if (!full) return plan;
  std::map<std::string, std::vector<CompiledRule>> byNamespace = RulesByNamespace(full);
  std::map<std::string, int> seen;
  for (const BaseText* base : bases) {
    // Two files in one namespace cannot be told apart in the compiled rules.
    if (++seen[base->name] > 1) return FirstPassPlan();
  }
  Planner planner(plan);
  for (const BaseText* base : bases) {
    const std::vector<CompiledRule>& compiled = byNamespace[base->name];
    std::optional<SourceFile> source = ReadRuleSource(base->text);
    if (!source || !SameRules(*source, compiled)) {
      if (!compiled.empty()) plan.alwaysTexts.push_back(*base);
      continue;
    }
    planner.PlanFile(*base, *source, compiled);
  }
  return plan;
}

std::optional<std::vector<int>> MapRules(const YR_RULES* subset, const YR_RULES* full) {
  std::map<std::pair<std::string, std::string>, int> fullIndex;
  const YR_RULE* rule;
  int index = 0;
  yr_rules_foreach(const_cast<YR_RULES*>(full), rule) {
    fullIndex[{rule->ns->name, rule->identifier}] = index++;
  }
  std::vector<int> map;
  yr_rules_foreach(const_cast<YR_RULES*>(subset), rule) {
    auto at = fullIndex.find({rule->ns->name, rule->identifier});
    // The verdict takes the first matching rule: the order must be the full set's.
    if (at == fullIndex.end() || (!map.empty() && at->second <= map.back())) return std::nullopt;
    map.push_back(at->second);
  }
  return map;
}

}  // namespace morvex

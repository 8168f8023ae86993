#include "morvex/firstpass/ConditionProof.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

namespace morvex {
namespace {

using Kind = SourceToken::Kind;
using Need = std::set<size_t>;
// Clauses that all hold whenever the condition is true; each holds when one of its strings
// matches.
using Proof = std::vector<Need>;

// Stands for the string that '$' names inside 'for ... of SET : (...)'.
constexpr size_t kCurrent = std::numeric_limits<size_t>::max();

bool IsRelation(const SourceToken& t) {
  static const char* const kSymbols[] = {"==", "!=", "<", ">", "<=", ">="};
  static const char* const kWords[] = {"contains", "icontains", "matches", "startswith",
                                       "istartswith", "endswith", "iendswith", "iequals"};
  if (t.kind == Kind::Symbol)
    return std::any_of(std::begin(kSymbols), std::end(kSymbols), [&](const char* s) { return t.text == s; });
  return t.kind == Kind::Identifier &&
         std::any_of(std::begin(kWords), std::end(kWords), [&](const char* s) { return t.text == s; });
}

bool IsBooleanEnd(const SourceToken& t) { return t.IsWord("and") || t.IsWord("or") || t.IsSymbol(")"); }

class Prover {
 public:
  Prover(const SourceRule& rule, const std::vector<size_t>& shortest)
      : rule_(rule), t_(rule.condition), shortest_(shortest) {}

  std::optional<Proof> Expression(size_t begin, size_t end) {
    pos_ = begin;
    end_ = end;
    std::optional<Proof> proof = Or();
    if (pos_ != end_) return std::nullopt;
    return proof;
  }

  // A rule's clauses are capped at this many, those with the longest literals kept.
  static constexpr size_t kMaxClauses = 4;

 private:
  // A or B: whichever side is true must have a string, so both need a proof; one clause of
  // each side, joined, holds.
  std::optional<Proof> Or() {
    std::optional<Proof> proof = And();
    while (pos_ < end_ && t_[pos_].IsWord("or")) {
      ++pos_;
      std::optional<Proof> right = And();
      if (proof && right) {
        Need joined = Best(*proof);
        const Need& other = Best(*right);
        joined.insert(other.begin(), other.end());
        proof = Proof{std::move(joined)};
      } else {
        proof.reset();
      }
    }
    return proof;
  }

  // A and B: the clauses of every proven side hold; one proven side is enough.
  std::optional<Proof> And() {
    std::optional<Proof> proof = Unary();
    while (pos_ < end_ && t_[pos_].IsWord("and")) {
      ++pos_;
      std::optional<Proof> right = Unary();
      if (!right) continue;
      if (!proof) proof = Proof();
      proof->insert(proof->end(), right->begin(), right->end());
    }
    if (proof) Trim(*proof);
    return proof;
  }

  std::optional<Proof> Unary() {
    if (pos_ < end_ && t_[pos_].IsWord("not")) {
      ++pos_;
      // 'not' binds looser than comparisons: its operand runs to the next and/or.
      SkipTerm();
      return std::nullopt;
    }
    if (pos_ < end_ && t_[pos_].IsSymbol("(")) {
      const size_t close = Matching(pos_);
      if (close < end_ && (close + 1 == end_ || IsBooleanEnd(t_[close + 1]))) {
        const size_t outerEnd = end_;
        end_ = close;
        ++pos_;
        std::optional<Proof> proof = Or();
        const bool whole = pos_ == close;
        end_ = outerEnd;
        pos_ = close + 1;
        if (!whole) return std::nullopt;
        return proof;
      }
    }
    const size_t begin = pos_;
    SkipTerm();
    return Term(begin, pos_);
  }

  void SkipTerm() {
    while (pos_ < end_ && !IsBooleanEnd(t_[pos_])) {
      if (t_[pos_].IsSymbol("(") || t_[pos_].IsSymbol("[")) pos_ = std::min(Matching(pos_), end_);
      if (pos_ < end_) ++pos_;
    }
  }

  // The index of the bracket that closes the one at open; end_ when there is none.
  size_t Matching(size_t open) const {
    int depth = 0;
    for (size_t i = open; i < end_; ++i) {
      if (t_[i].IsSymbol("(") || t_[i].IsSymbol("[")) ++depth;
      if (t_[i].IsSymbol(")") || t_[i].IsSymbol("]")) {
        if (--depth == 0) return i;
      }
    }
    return end_;
  }

  // Terms that prove a string; anything else proves nothing.
  std::optional<Proof> Term(size_t b, size_t e) {
    if (b >= e) return std::nullopt;
    const SourceToken& first = t_[b];
    if (first.kind == Kind::StringRef) return StringTerm(b, e);
    if (first.kind == Kind::CountRef) return CountTerm(b, e, false);
    if (first.kind == Kind::Number && e - b == 3 && t_[b + 2].kind == Kind::CountRef)
      return CountTerm(b, e, true);
    if (first.IsWord("for")) return ForTerm(b, e);
    if (b + 1 < e && t_[b + 1].IsWord("of")) return OfTerm(b, e);
    return std::nullopt;
  }

  // $a, $a at X, $a in (X..Y)
  std::optional<Proof> StringTerm(size_t b, size_t e) {
    std::optional<size_t> index = StringIndex(t_[b].text);
    if (!index) return std::nullopt;
    if (e - b > 1) {
      const SourceToken& op = t_[b + 1];
      if (op.IsWord("in")) {
        if (b + 2 >= e || !t_[b + 2].IsSymbol("(") || Matching(b + 2) != e - 1) return std::nullopt;
      } else if (op.IsWord("at")) {
        if (b + 2 >= e) return std::nullopt;
        for (size_t i = b + 2; i < e; ++i) {
          if (t_[i].IsSymbol("(") || t_[i].IsSymbol("[")) i = Matching(i);
          else if (i < e && IsRelation(t_[i])) return std::nullopt;
        }
      } else {
        return std::nullopt;
      }
    }
    return Single(*index);
  }

  // #a > 0 and the like: true only when the count is not 0.
  std::optional<Proof> CountTerm(size_t b, size_t e, bool countOnRight) {
    size_t countAt = countOnRight ? e - 1 : b;
    size_t opAt = countOnRight ? b + 1 : b + 1;
    if (!countOnRight && opAt < e && t_[opAt].IsWord("in")) {
      if (opAt + 1 >= e || !t_[opAt + 1].IsSymbol("(")) return std::nullopt;
      opAt = Matching(opAt + 1) + 1;
    }
    const size_t numberAt = countOnRight ? b : opAt + 1;
    if (numberAt + 1 != (countOnRight ? b + 1 : e) || opAt >= e) return std::nullopt;
    const SourceToken& op = t_[opAt];
    const SourceToken& number = t_[numberAt];
    if (number.kind != Kind::Number || !number.value) return std::nullopt;
    const int64_t n = *number.value;
    // Whether "count op n" (or "n op count") holds for a count of 0.
    int64_t left = countOnRight ? n : 0, right = countOnRight ? 0 : n;
    bool holdsAtZero;
    if (op.IsSymbol("==")) holdsAtZero = left == right;
    else if (op.IsSymbol("!=")) holdsAtZero = left != right;
    else if (op.IsSymbol("<")) holdsAtZero = left < right;
    else if (op.IsSymbol("<=")) holdsAtZero = left <= right;
    else if (op.IsSymbol(">")) holdsAtZero = left > right;
    else if (op.IsSymbol(">=")) holdsAtZero = left >= right;
    else return std::nullopt;
    if (holdsAtZero) return std::nullopt;
    std::optional<size_t> index = StringIndex(t_[countAt].text);
    if (!index) return std::nullopt;
    return Single(*index);
  }

  // N of SET, any of SET, all of SET, optionally at / in.
  std::optional<Proof> OfTerm(size_t b, size_t e) {
    std::optional<int64_t> quantity = Quantity(t_[b]);
    if (!quantity) return std::nullopt;
    size_t after = 0;
    std::optional<std::vector<size_t>> set = StringSet(b + 2, e, after);
    if (!set) return std::nullopt;
    if (after < e) {
      if (t_[after].IsWord("in")) {
        if (after + 1 >= e || !t_[after + 1].IsSymbol("(") || Matching(after + 1) != e - 1)
          return std::nullopt;
      } else if (!t_[after].IsWord("at")) {
        return std::nullopt;
      }
    }
    return SomeOf(*quantity, *set);
  }

  // for Q of SET : (body), for Q i in ITER : (body)
  std::optional<Proof> ForTerm(size_t b, size_t e) {
    if (b + 2 >= e) return std::nullopt;
    std::optional<int64_t> quantity = Quantity(t_[b + 1]);
    if (!quantity) return std::nullopt;
    size_t colon = 0;
    std::optional<std::vector<size_t>> set;
    if (t_[b + 2].IsWord("of")) {
      set = StringSet(b + 3, e, colon);
      if (!set) return std::nullopt;
    } else {
      // 'for all' over a range that may be empty holds without its body.
      if (*quantity == kAll) return std::nullopt;
      colon = b + 2;
      while (colon < e && !t_[colon].IsSymbol(":")) {
        if (t_[colon].IsSymbol("(") || t_[colon].IsSymbol("[")) colon = Matching(colon);
        ++colon;
      }
    }
    if (colon + 1 >= e || !t_[colon].IsSymbol(":") || !t_[colon + 1].IsSymbol("(") ||
        Matching(colon + 1) != e - 1)
      return std::nullopt;

    const size_t savedPos = pos_, savedEnd = end_;
    std::optional<Proof> body = Expression(colon + 2, e - 1);
    pos_ = savedPos;
    end_ = savedEnd;
    if (!body || (set && set->empty())) return std::nullopt;
    // The body holds at least once, so do its clauses. One on '$' holds for at least Q strings
    // of the set: each of them matched, or the clause's other strings did. Leaving a clause
    // out is always sound.
    const std::optional<Proof> ofSet = set ? SomeOf(*quantity, *set) : std::nullopt;
    Proof proof;
    for (Need& clause : *body) {
      if (!clause.count(kCurrent)) {
        proof.push_back(std::move(clause));
      } else if (ofSet) {
        clause.erase(kCurrent);
        // Its first clause: the longest literals.
        clause.insert(ofSet->front().begin(), ofSet->front().end());
        proof.push_back(std::move(clause));
      }
    }
    if (proof.empty()) return std::nullopt;
    return proof;
  }

  static constexpr int64_t kAll = -1;

  // any = 1, all = kAll, a plain number; nullopt for none, 0 and expressions.
  static std::optional<int64_t> Quantity(const SourceToken& t) {
    if (t.IsWord("any")) return 1;
    if (t.IsWord("all")) return kAll;
    if (t.kind == Kind::Number && t.value && *t.value >= 1) return *t.value;
    return std::nullopt;
  }

  // At least `quantity` strings of the set match. Those with a literal then hold k of them
  // (k = quantity less the strings without one), so any n - k + 1 of those n hold one match.
  // Sorted longest literal first, the windows of n - k + 1 strings starting at each of the
  // first k are such clauses; 'all of' makes a clause of each string. The strings with the
  // shortest literals, likeliest to occur in any file, are in the fewest clauses.
  std::optional<Proof> SomeOf(int64_t quantity, const std::vector<size_t>& set) {
    std::vector<size_t> usable;
    size_t without = 0;
    for (size_t i : set) {
      if (i == kCurrent) return std::nullopt;
      if (shortest_[i] > 0) usable.push_back(i);
      else ++without;
    }
    const size_t needed = quantity == kAll ? set.size() : static_cast<size_t>(quantity);
    if (usable.empty() || needed <= without) return std::nullopt;
    // More than the set holds never matches; keeping one string is then as sound as any.
    const size_t matching = std::min(needed - without, usable.size());
    // Longest first; among equals the first named.
    std::stable_sort(usable.begin(), usable.end(),
                     [&](size_t a, size_t b) { return shortest_[a] > shortest_[b]; });
    const size_t window = usable.size() - matching + 1;
    Proof proof;
    for (size_t start = 0; start < matching && proof.size() < kMaxClauses; ++start)
      proof.emplace_back(usable.begin() + static_cast<std::ptrdiff_t>(start),
                         usable.begin() + static_cast<std::ptrdiff_t>(start + window));
    return proof;
  }

  // 'them' or (...) of string names and wildcards; `after` is set past the set.
  std::optional<std::vector<size_t>> StringSet(size_t b, size_t e, size_t& after) {
    if (b >= e) return std::nullopt;
    std::vector<size_t> set;
    if (t_[b].IsWord("them")) {
      for (size_t i = 0; i < rule_.strings.size(); ++i) set.push_back(i);
      after = b + 1;
      return set;
    }
    if (!t_[b].IsSymbol("(")) return std::nullopt;
    const size_t close = Matching(b);
    if (close >= e) return std::nullopt;
    for (size_t i = b + 1; i < close; ++i) {
      if (t_[i].IsSymbol(",")) continue;
      // Names of rules make a set of rules, which proves nothing here.
      if (t_[i].kind != Kind::StringRef || t_[i].text.empty()) return std::nullopt;
      const std::string& name = t_[i].text;
      if (name.back() == '*') {
        const std::string_view prefix(name.data(), name.size() - 1);
        for (size_t s = 0; s < rule_.strings.size(); ++s) {
          const std::string& id = rule_.strings[s].id;
          if (!id.empty() && std::string_view(id).substr(0, prefix.size()) == prefix)
            set.push_back(s);
        }
      } else {
        std::optional<size_t> index = StringIndex(name);
        if (!index) return std::nullopt;
        set.push_back(*index);
      }
    }
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    after = close + 1;
    return set;
  }

  std::optional<size_t> StringIndex(const std::string& name) const {
    if (name.empty()) return kCurrent;
    for (size_t i = 0; i < rule_.strings.size(); ++i)
      if (rule_.strings[i].id == name) return i;
    return std::nullopt;
  }

  std::optional<Proof> Single(size_t index) const {
    if (index != kCurrent && shortest_[index] == 0) return std::nullopt;
    return Proof{Need{index}};
  }

  // The clause with the longest literals; among equals the first.
  const Need& Best(const Proof& proof) const {
    const Need* best = &proof.front();
    for (const Need& clause : proof)
      if (Score(clause) > Score(*best)) best = &clause;
    return *best;
  }

  // Duplicates out, and no more than kMaxClauses: those with the longest literals, in order.
  void Trim(Proof& proof) const {
    Proof unique;
    for (Need& clause : proof)
      if (std::find(unique.begin(), unique.end(), clause) == unique.end())
        unique.push_back(std::move(clause));
    while (unique.size() > kMaxClauses) {
      auto worst = unique.begin();
      for (auto it = unique.begin(); it != unique.end(); ++it)
        if (Score(*it) < Score(*worst)) worst = it;
      unique.erase(worst);
    }
    proof = std::move(unique);
  }

  // The shortest literal that the clause relies on.
  size_t Score(const Need& need) const {
    size_t score = std::numeric_limits<size_t>::max();
    for (size_t i : need)
      if (i != kCurrent) score = std::min(score, shortest_[i]);
    return score;
  }

  const SourceRule& rule_;
  const std::vector<SourceToken>& t_;
  const std::vector<size_t>& shortest_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace

std::optional<StringClauses> NeededStrings(const SourceRule& rule,
                                           const std::vector<size_t>& shortestLiteral) {
  if (shortestLiteral.size() != rule.strings.size()) return std::nullopt;
  Prover prover(rule, shortestLiteral);
  std::optional<Proof> proof = prover.Expression(0, rule.condition.size());
  if (!proof) return std::nullopt;
  StringClauses clauses;
  // '$' outside a loop names no string.
  for (const Need& clause : *proof)
    if (!clause.empty() && !clause.count(kCurrent)) clauses.emplace_back(clause.begin(), clause.end());
  if (clauses.empty()) return std::nullopt;
  return clauses;
}

}  // namespace morvex

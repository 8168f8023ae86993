/*
 * Turns a rule's condition tokens into postfix ConditionOp steps, and runs those steps on a fixed
 * stack against one object's facts. ConditionCompiler is a recursive descent parser. It emits each
 * operator after its operands and gives up on any construct it does not know. CompileCondition
 * compiles the whole condition with string ids. CompileGate splits the condition at its top-level
 * 'and', keeps the parts it can compile without strings, and may put a PE header test in place of
 * one part. Undefined values are kept apart from false.
 */
#include "morvex/firstpass/ConditionProgram.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace morvex {
namespace {

using Kind = SourceToken::Kind;

// Reads a condition into steps; any construct it does not know makes it give up.
class ConditionCompiler {
 public:
  // A null stringIds (as for a gate) makes every string reference give up; a null or empty RuleIds
  // does the same for rule names.
  ConditionCompiler(const SourceRule& rule, const std::vector<uint32_t>* stringIds,
                    const RuleIds* ruleIds = nullptr)
      : rule_(rule), t_(rule.condition), ids_(stringIds), rules_(ruleIds) {}

  // The tokens [begin, end) as one expression.
  bool Compile(size_t begin, size_t end, ConditionProgram& out) {
    // end_ bounds every look-ahead, so a part is read as if it were the whole condition. Every
    // token up to end must be used, and out is appended to.
    pos_ = begin;
    end_ = end;
    out_ = &out;
    return Or() && pos_ == end_;
  }

 private:
  // Precedence, loosest first: or, and, not, comparison, then + and -. 'a or b and c' gives a, b,
  // c, And, Or.
  bool Or() {
    if (!And()) return false;
    while (At("or")) {
      ++pos_;
      if (!And()) return false;
      Emit(ConditionOp::Or);
    }
    return true;
  }

  bool And() {
    if (!Not()) return false;
    while (At("and")) {
      ++pos_;
      if (!Not()) return false;
      Emit(ConditionOp::And);
    }
    return true;
  }

  // 'not' binds looser than comparisons: not filesize > 5 is not (filesize > 5).
  bool Not() {
    if (At("not")) {
      ++pos_;
      if (!Not()) return false;
      Emit(ConditionOp::Not);
      return true;
    }
    return Comparison();
  }

  bool Comparison() {
    if (!Sum()) return false;
    // A symbol that is none of the six relations, such as ')', is left for the caller. Only one
    // relation is taken, so in 'a < b < c' the second '<' stays unread and the compile fails.
    if (pos_ >= end_ || t_[pos_].kind != Kind::Symbol) return true;
    static const std::pair<std::string_view, ConditionOp::Relation> kRelations[] = {
        {"==", ConditionOp::Equal},      {"!=", ConditionOp::NotEqual},
        {"<", ConditionOp::Less},        {"<=", ConditionOp::LessEqual},
        {">", ConditionOp::Greater},     {">=", ConditionOp::GreaterEqual}};
    for (const auto& [text, relation] : kRelations) {
      if (t_[pos_].text != text) continue;
      ++pos_;
      if (!Sum()) return false;
      Emit(ConditionOp::Compare, relation);
      return true;
    }
    return true;
  }

  bool Sum() {
    if (!Primary()) return false;
    // Left to right: 'filesize - 4 + 2' gives Filesize, 4, Subtract, 2, Add.
    while (pos_ < end_ && (t_[pos_].IsSymbol("+") || t_[pos_].IsSymbol("-"))) {
      const bool add = t_[pos_].IsSymbol("+");
      ++pos_;
      if (!Primary()) return false;
      Emit(add ? ConditionOp::Add : ConditionOp::Subtract);
    }
    return true;
  }

  bool Primary() {
    if (pos_ >= end_) return false;
    const SourceToken& t = t_[pos_];
    // N of, any of, all of
    if (pos_ + 1 < end_ && t_[pos_ + 1].IsWord("of")) return Of();
    switch (t.kind) {
      case Kind::Number: {
        if (!t.value) return false;
        ConditionOp op;
        op.code = ConditionOp::Number;
        op.value = *t.value;
        out_->ops.push_back(op);
        ++pos_;
        return true;
      }
      case Kind::StringRef:
      case Kind::CountRef: {
        // '$' alone names a loop's string; $a* only sets.
        if (t.text.empty() || t.text.back() == '*' || !ids_) return false;
        const std::optional<size_t> index = StringIndex(t.text);
        if (!index) return false;
        ++pos_;
        // $a at X, $a in (X..Y), #a in (X..Y) look at offsets.
        if (At("at") || At("in")) return false;
        ConditionOp op;
        op.code = t.kind == Kind::StringRef ? ConditionOp::Found : ConditionOp::Count;
        // The id from stringIds is stored, not the string's position in the rule.
        op.string = (*ids_)[*index];
        out_->ops.push_back(op);
        // counted lists each string position whose count is read, once however often it is read.
        if (op.code == ConditionOp::Count &&
            std::find(out_->counted.begin(), out_->counted.end(), *index) == out_->counted.end())
          out_->counted.push_back(*index);
        return true;
      }
      case Kind::Identifier:
        return Word();
      case Kind::Symbol:
        if (t.IsSymbol("(")) {
          ++pos_;
          // end_ is narrowed to the closing bracket while the inside is parsed, then restored; a
          // bracket that is not closed gives up.
          const size_t close = Matching(pos_ - 1);
          if (close >= end_) return false;
          const size_t outerEnd = end_;
          end_ = close;
          const bool inner = Or() && pos_ == close;
          end_ = outerEnd;
          if (!inner) return false;
          pos_ = close + 1;
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  bool Word() {
    const std::string& w = t_[pos_].text;
    if (w == "true" || w == "false") {
      ConditionOp op;
      op.code = ConditionOp::Number;
      op.value = w == "true" ? 1 : 0;
      out_->ops.push_back(op);
      ++pos_;
      return true;
    }
    if (w == "filesize") {
      Emit(ConditionOp::Filesize);
      ++pos_;
      return true;
    }
    // uint8 uint16 uint32 int8 int16 int32, each with a 'be' form.
    std::string_view name = w;
    uint8_t arg = 0;
    // The suffix comes off any longer word. 'uint16be' becomes 'uint16' with kReadBigEndian, while
    // a rule named 'maybe' still reaches RuleName, which reads the token's full text.
    if (name.size() > 2 && name.substr(name.size() - 2) == "be") {
      arg |= ConditionOp::kReadBigEndian;
      name.remove_suffix(2);
    }
    if (name.substr(0, 1) == "u") {
      name.remove_prefix(1);
    } else {
      arg |= ConditionOp::kReadSigned;
    }
    // The byte width goes in the low bits: int16 gives 2 | kReadSigned, and uint32be gives 4 |
    // kReadBigEndian.
    if (name == "int8") arg |= 1;
    else if (name == "int16") arg |= 2;
    else if (name == "int32") arg |= 4;
    else return RuleName();
    // An 8-bit read has no big-endian form.
    if ((arg & ConditionOp::kReadWidth) == 1 && (arg & ConditionOp::kReadBigEndian)) return false;
    // The offset is a full expression, and Read follows it: 'uint16(0) == 0x5A4D' gives 0, Read 2,
    // 0x5A4D, Compare Equal.
    ++pos_;
    if (pos_ >= end_ || !t_[pos_].IsSymbol("(")) return false;
    const size_t close = Matching(pos_);
    if (close >= end_) return false;
    ++pos_;
    const size_t outerEnd = end_;
    end_ = close;
    const bool inner = Or() && pos_ == close;
    end_ = outerEnd;
    if (!inner) return false;
    pos_ = close + 1;
    Emit(ConditionOp::Read, arg);
    return true;
  }

  // A rule named alone (not a module's field, a function or a set of rules).
  bool RuleName() {
    // A following '.', '(', '[' or '*' means a field, a call, an index or a set of rules.
    if (!rules_ || !*rules_) return false;
    if (pos_ + 1 < end_ && (t_[pos_ + 1].IsSymbol(".") || t_[pos_ + 1].IsSymbol("(") ||
                            t_[pos_ + 1].IsSymbol("[") || t_[pos_ + 1].IsSymbol("*")))
      return false;
    const std::optional<uint32_t> id = (*rules_)(t_[pos_].text);
    if (!id) return false;
    ConditionOp op;
    op.code = ConditionOp::Rule;
    // The rule id goes in the string field, and evaluation reads facts.rules at it.
    op.string = *id;
    out_->ops.push_back(op);
    ++pos_;
    return true;
  }

  // Q of SET, with no 'at' or 'in' after it.
  bool Of() {
    // 'any' needs 1, 'none' and '0' need 0, N needs N, and 'all' needs the set's size, which is
    // known only after the set is read.
    const SourceToken& q = t_[pos_];
    int64_t needed = 0;
    bool all = false;
    if (q.IsWord("any")) needed = 1;
    else if (q.IsWord("none")) needed = 0;
    else if (q.IsWord("all")) all = true;
    else if (q.kind == Kind::Number && q.value && *q.value >= 0) needed = *q.value;
    else return false;
    pos_ += 2;
    std::vector<size_t> set;
    // An empty set, such as 'them' with no strings or a wildcard that matches nothing, gives up,
    // as does a compile without stringIds.
    if (!StringSet(set) || set.empty() || !ids_) return false;
    if (At("at") || At("in")) return false;
    for (size_t s : set) {
      ConditionOp op;
      op.code = ConditionOp::Found;
      op.string = (*ids_)[s];
      out_->ops.push_back(op);
    }
    // '2 of ($a*)' over three matching strings gives three Found steps, then AtLeast with string 3
    // and value 2.
    ConditionOp op;
    op.code = ConditionOp::AtLeast;
    op.string = static_cast<uint32_t>(set.size());
    op.value = all ? static_cast<int64_t>(set.size()) : needed;
    out_->ops.push_back(op);
    return true;
  }

  // 'them' or (...) of string names and wildcards.
  bool StringSet(std::vector<size_t>& set) {
    if (pos_ >= end_) return false;
    if (t_[pos_].IsWord("them")) {
      for (size_t i = 0; i < rule_.strings.size(); ++i) set.push_back(i);
      ++pos_;
      return true;
    }
    if (!t_[pos_].IsSymbol("(")) return false;
    const size_t close = Matching(pos_);
    if (close >= end_) return false;
    for (size_t i = pos_ + 1; i < close; ++i) {
      if (t_[i].IsSymbol(",")) continue;
      if (t_[i].kind != Kind::StringRef || t_[i].text.empty()) return false;
      const std::string& name = t_[i].text;
      // A trailing '*' takes every non-empty id that starts with the text before it.
      if (name.back() == '*') {
        const std::string_view prefix(name.data(), name.size() - 1);
        for (size_t s = 0; s < rule_.strings.size(); ++s) {
          const std::string& id = rule_.strings[s].id;
          if (!id.empty() && std::string_view(id).substr(0, prefix.size()) == prefix) set.push_back(s);
        }
      } else {
        const std::optional<size_t> index = StringIndex(name);
        if (!index) return false;
        set.push_back(*index);
      }
    }
    // A string named twice, as in ($a, $a*), counts once.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    pos_ = close + 1;
    return true;
  }

  // The position in rule.strings also indexes stringIds.
  std::optional<size_t> StringIndex(const std::string& name) const {
    for (size_t i = 0; i < rule_.strings.size(); ++i)
      if (rule_.strings[i].id == name) return i;
    return std::nullopt;
  }

  // '(' and '[' are counted as one depth. The result is end_ when the bracket does not close
  // before end_.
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

  bool At(std::string_view word) const { return pos_ < end_ && t_[pos_].IsWord(word); }

  void Emit(ConditionOp::Code code, uint8_t arg = 0) {
    ConditionOp op;
    op.code = code;
    op.arg = arg;
    out_->ops.push_back(op);
  }

  const SourceRule& rule_;
  const std::vector<SourceToken>& t_;
  const std::vector<uint32_t>* ids_;  // nullptr: strings are not to be looked at
  const RuleIds* rules_;              // nullptr: rules are not to be looked at
  // pos_ is the next token; end_ is the current limit, narrowed inside brackets.
  size_t pos_ = 0;
  size_t end_ = 0;
  ConditionProgram* out_ = nullptr;
};

// The index of the bracket closing the one at `open` within [open, end); end when none.
size_t Closing(const std::vector<SourceToken>& t, size_t open, size_t end) {
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    if (t[i].IsSymbol("(") || t[i].IsSymbol("[")) ++depth;
    if (t[i].IsSymbol(")") || t[i].IsSymbol("]")) {
      if (--depth == 0) return i;
    }
  }
  return end;
}

// The parts of [begin, end) joined by 'and' at its top level, brackets around the whole taken
// off and 'and' inside them followed; the range itself when 'or' joins at the top.
void Conjuncts(const std::vector<SourceToken>& t, size_t begin, size_t end,
               std::vector<std::pair<size_t, size_t>>& out) {
  // Outer brackets come off only when the one at begin closes at the last token. '(a) and (b)'
  // keeps its brackets, while '((a and b))' loses both pairs.
  while (begin < end && t[begin].IsSymbol("(") && Closing(t, begin, end) == end - 1) {
    ++begin;
    --end;
  }
  std::vector<size_t> cuts;
  int depth = 0;
  // A top-level 'or' keeps the whole range as one part, because 'and' binds tighter: 'a and b or
  // c' cannot be split.
  for (size_t i = begin; i < end; ++i) {
    if (t[i].IsSymbol("(") || t[i].IsSymbol("[")) ++depth;
    else if (t[i].IsSymbol(")") || t[i].IsSymbol("]")) --depth;
    else if (depth == 0 && t[i].IsWord("or")) {
      out.emplace_back(begin, end);
      return;
    } else if (depth == 0 && t[i].IsWord("and")) {
      cuts.push_back(i);
    }
  }
  if (cuts.empty()) {
    out.emplace_back(begin, end);
    return;
  }
  // Each piece is split again, so 'a and (b and c)' gives three parts.
  size_t from = begin;
  cuts.push_back(end);
  for (size_t cut : cuts) {
    Conjuncts(t, from, cut, out);
    from = cut + 1;
  }
}

// A part whose value is not true wherever libyara's pe module finds no PE header: it reads a
// field or calls a function of the module (the module leaves them undefined there; only
// is_pe and the constants, in capitals, are set), and holds nothing that turns an undefined
// value into a defined one ('and', 'or', 'not', 'defined', loops and sets), except a single
// '$a at X' that is the whole part, which is false at an undefined offset.
bool NeedsPeHeader(const std::vector<SourceToken>& t, size_t begin, size_t end) {
  bool field = false;
  for (size_t i = begin; i < end; ++i) {
    const SourceToken& token = t[i];
    if (token.kind != Kind::Identifier) continue;
    static const char* const kTurning[] = {"and", "or", "not", "defined", "for", "of", "them",
                                           "all", "any", "none"};
    for (const char* word : kTurning)
      if (token.text == word) return false;
    // 'at' is allowed only as the second token, after a string reference that opens the part.
    if (token.text == "at" && !(i == begin + 1 && t[begin].kind == Kind::StringRef)) return false;
    // Only a 'pe.name' chain counts, and not one that follows a '.'. Names with no lowercase
    // letter, is_pe and rich_signature do not mark the part.
    if (token.text == "pe" && i + 2 < end && t[i + 1].IsSymbol(".") && t[i + 2].kind == Kind::Identifier &&
        (i == begin || !t[i - 1].IsSymbol("."))) {
      const std::string& name = t[i + 2].text;
      const bool constant = std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      if (!constant && name != "is_pe" && name != "rich_signature") field = true;
    }
  }
  return field;
}

// Holds wherever libyara's pe module can find a PE header: an MZ header of 64 bytes whose
// e_lfanew is not negative and leads to 'PE\0\0' and a file header within the object.
void AddPeHeaderSteps(std::vector<ConditionOp>& ops) {
  // In order: uint16(0) == 0x5A4D, int32(0x3C) >= 0, uint32(uint32(0x3C)) == 0x4550, filesize >=
  // uint32(0x3C) + 24, and filesize >= 64. An And follows each test after the first. A read past
  // the end is undefined, so its And gives false.
  auto number = [&](int64_t v) { ops.push_back({ConditionOp::Number, 0, 0, v}); };
  auto op = [&](ConditionOp::Code code, uint8_t arg = 0) { ops.push_back({code, arg, 0, 0}); };
  number(0), op(ConditionOp::Read, 2), number(0x5A4D), op(ConditionOp::Compare, ConditionOp::Equal);
  number(0x3C), op(ConditionOp::Read, 4 | ConditionOp::kReadSigned), number(0),
      op(ConditionOp::Compare, ConditionOp::GreaterEqual), op(ConditionOp::And);
  number(0x3C), op(ConditionOp::Read, 4), op(ConditionOp::Read, 4), number(0x4550),
      op(ConditionOp::Compare, ConditionOp::Equal), op(ConditionOp::And);
  op(ConditionOp::Filesize), number(0x3C), op(ConditionOp::Read, 4), number(24), op(ConditionOp::Add),
      op(ConditionOp::Compare, ConditionOp::GreaterEqual), op(ConditionOp::And);
  op(ConditionOp::Filesize), number(64), op(ConditionOp::Compare, ConditionOp::GreaterEqual),
      op(ConditionOp::And);
}

// undefined marks a read outside the object. It carries through Read, Not, arithmetic and
// comparisons until And, Or or AtLeast take it as false.
struct Value {
  int64_t v = 0;
  bool undefined = false;
};

// The most values the steps leave on the stack at once.
size_t StackDepth(const std::vector<ConditionOp>& ops) {
  // Pushes add one, binary steps take one away, AtLeast replaces its op.string operands with one,
  // and Read and Not leave the depth unchanged. 'any of' three strings peaks at 3.
  size_t depth = 0, deepest = 0;
  for (const ConditionOp& op : ops) {
    switch (op.code) {
      case ConditionOp::Number: case ConditionOp::Filesize: case ConditionOp::Found:
      case ConditionOp::Count: case ConditionOp::Rule:
        ++depth;
        break;
      case ConditionOp::Add: case ConditionOp::Subtract: case ConditionOp::Compare:
      case ConditionOp::And: case ConditionOp::Or:
        depth = depth > 0 ? depth - 1 : 0;
        break;
      case ConditionOp::AtLeast:
        depth = depth >= op.string ? depth - op.string + 1 : 1;
        break;
      default:
        break;
    }
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

bool Truth(const Value& v) { return !v.undefined && v.v != 0; }

// The test compares size - offset with width rather than adding offset and width, so a huge offset
// cannot wrap. Missing data reads as undefined.
std::optional<int64_t> ReadAt(const ConditionFacts& facts, int64_t offset, uint8_t arg) {
  const size_t width = arg & ConditionOp::kReadWidth;
  if (offset < 0 || static_cast<uint64_t>(offset) > facts.size ||
      facts.size - static_cast<uint64_t>(offset) < width || !facts.data)
    return std::nullopt;
  const uint8_t* p = facts.data + offset;
  uint32_t u = 0;
  // Bytes go in most significant first, and little-endian takes them from the end. For bytes 4D 5A
  // at offset 0 and width 2, u becomes 0x5A and then 0x5A4D; big-endian gives 0x4D5A.
  for (size_t i = 0; i < width; ++i) {
    const size_t at = (arg & ConditionOp::kReadBigEndian) ? i : width - 1 - i;
    u = (u << 8) | p[at];
  }
  if (!(arg & ConditionOp::kReadSigned)) return static_cast<int64_t>(u);
  // A byte FF is -1 for int8 and 255 for uint8.
  switch (width) {
    case 1: return static_cast<int8_t>(u);
    case 2: return static_cast<int16_t>(u);
    default: return static_cast<int32_t>(u);
  }
}

}  // namespace

std::optional<ConditionProgram> CompileCondition(const SourceRule& rule,
                                                 const std::vector<uint32_t>& stringIds,
                                                 const RuleIds* ruleIds) {
  if (stringIds.size() != rule.strings.size()) return std::nullopt;
  ConditionProgram program;
  ConditionCompiler compiler(rule, &stringIds, ruleIds);
  // With a null ruleIds, naming another rule does not compile.
  if (!compiler.Compile(0, rule.condition.size(), program)) return std::nullopt;
  // 'any of' a set of hundreds of strings: more than the evaluation holds at once.
  if (StackDepth(program.ops) > kMaxConditionDepth) return std::nullopt;
  return program;
}

std::optional<ConditionProgram> CompileGate(const SourceRule& rule) {
  // The gate is the 'and' of the top-level parts that compile without strings or rule names. A
  // part that fails is left out, except that the first part needing a PE header becomes the header
  // test.
  std::vector<std::pair<size_t, size_t>> parts;
  Conjuncts(rule.condition, 0, rule.condition.size(), parts);
  ConditionProgram gate;
  size_t taken = 0;
  bool pe = false;
  for (const auto& [begin, end] : parts) {
    ConditionProgram part;
    ConditionCompiler compiler(rule, nullptr);
    if (!compiler.Compile(begin, end, part)) {
      if (pe || !NeedsPeHeader(rule.condition, begin, end)) continue;
      pe = true;
      // A failed compile may already have pushed steps, so they are cleared first.
      part.ops.clear();
      AddPeHeaderSteps(part.ops);
    }
    // A part that is a plain number or 'true' rules nothing out.
    if (part.ops.size() == 1 && part.ops[0].code == ConditionOp::Number) continue;
    gate.ops.insert(gate.ops.end(), part.ops.begin(), part.ops.end());
    // Three parts give p1 p2 And p3 And.
    if (++taken > 1) gate.ops.push_back(ConditionOp{ConditionOp::And, 0, 0, 0});
  }
  if (taken == 0 || StackDepth(gate.ops) > kMaxConditionDepth) return std::nullopt;
  return gate;
}

bool EvaluateCondition(const ConditionOp* begin, const ConditionOp* end, const ConditionFacts& facts) {
  // The compiler makes no program deeper than this.
  constexpr size_t kStack = kMaxConditionDepth;
  // Overflow, underflow, an index past the facts' arrays or an unknown step gives false instead of
  // touching memory outside the arrays.
  Value stack[kStack];
  size_t top = 0;
  auto pop = [&]() -> Value { return stack[--top]; };
  for (const ConditionOp* op = begin; op != end; ++op) {
    switch (op->code) {
      case ConditionOp::Number:
      case ConditionOp::Filesize:
      case ConditionOp::Found:
      case ConditionOp::Count:
      case ConditionOp::Rule: {
        if (top == kStack) return false;
        Value v;
        if (op->code == ConditionOp::Rule) {
          if (op->string >= facts.ruleCount) return false;
          v.v = facts.rules[op->string] != 0;
        } else if (op->code == ConditionOp::Number) {
          v.v = op->value;
        } else if (op->code == ConditionOp::Filesize) {
          v.v = static_cast<int64_t>(std::min<uint64_t>(facts.size, std::numeric_limits<int64_t>::max()));
        } else {
          if (op->string >= facts.countSize) return false;
          const uint32_t n = facts.counts[op->string];
          // Found is whether the count is above zero, and Count is the count itself.
          v.v = op->code == ConditionOp::Found ? (n > 0) : n;
        }
        stack[top++] = v;
        break;
      }
      case ConditionOp::Read: {
        if (top < 1) return false;
        Value v = pop();
        if (!v.undefined) {
          const std::optional<int64_t> read = ReadAt(facts, v.v, op->arg);
          v.undefined = !read;
          v.v = read.value_or(0);
        }
        stack[top++] = v;
        break;
      }
      case ConditionOp::Add:
      case ConditionOp::Subtract:
      case ConditionOp::Compare:
      case ConditionOp::And:
      case ConditionOp::Or: {
        if (top < 2) return false;
        // b comes off first, so 'filesize - 10' computes filesize minus 10.
        const Value b = pop();
        const Value a = pop();
        Value r;
        // And and Or give defined results; any other step gives undefined when an operand is
        // undefined.
        if (op->code == ConditionOp::And) {
          r.v = Truth(a) && Truth(b);
        } else if (op->code == ConditionOp::Or) {
          r.v = Truth(a) || Truth(b);
        } else if (a.undefined || b.undefined) {
          r.undefined = true;
        } else if (op->code == ConditionOp::Add) {
          // Wraps as libyara's 64-bit arithmetic does.
          r.v = static_cast<int64_t>(static_cast<uint64_t>(a.v) + static_cast<uint64_t>(b.v));
        } else if (op->code == ConditionOp::Subtract) {
          r.v = static_cast<int64_t>(static_cast<uint64_t>(a.v) - static_cast<uint64_t>(b.v));
        } else {
          switch (op->arg) {
            case ConditionOp::Equal: r.v = a.v == b.v; break;
            case ConditionOp::NotEqual: r.v = a.v != b.v; break;
            case ConditionOp::Less: r.v = a.v < b.v; break;
            case ConditionOp::LessEqual: r.v = a.v <= b.v; break;
            case ConditionOp::Greater: r.v = a.v > b.v; break;
            case ConditionOp::GreaterEqual: r.v = a.v >= b.v; break;
            default: return false;
          }
        }
        stack[top++] = r;
        break;
      }
      case ConditionOp::Not: {
        if (top < 1) return false;
        Value v = pop();
        if (!v.undefined) v.v = !v.v;
        stack[top++] = v;
        break;
      }
      case ConditionOp::AtLeast: {
        if (top < op->string) return false;
        int64_t found = 0;
        // This pops exactly the op.string Found values that Of pushed.
        for (uint32_t i = 0; i < op->string; ++i) found += Truth(pop()) ? 1 : 0;
        Value r;
        // '0 of' (and 'none of') asks for none at all, as libyara reads it.
        r.v = op->value == 0 ? found == 0 : found >= op->value;
        stack[top++] = r;
        break;
      }
      default:
        return false;
    }
  }
  // Exactly one value must remain, and an undefined one counts as false.
  return top == 1 && Truth(stack[0]);
}

}  // namespace morvex

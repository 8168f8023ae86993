/*
 * Saves a compiled base as named byte blobs and restores it, so a start whose base files are
 * unchanged can skip compiling. Load hashes the files' names and texts into a digest, asks
 * BaseCache for blobs under it and rebuilds the CompiledBase with FromBlobs; if nothing usable
 * comes back, it compiles with BaseLoader and tries to store the result through ToBlobs. Tables
 * are written by TableWriter and read back by TableReader as little-endian 32-bit numbers and
 * length-prefixed texts, while single counts are decimal texts read by ReadCount. Each reader
 * checks its count against the bytes available, its indexes against their bounds and that it stops
 * at the blob's end, and any failure throws away the whole cache entry.
 */
#include "morvex/bases/CachedBases.h"

#include <yara.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>

#include "morvex/bases/BaseLoader.h"
#include "morvex/bases/RulesBytes.h"

namespace morvex {
namespace {

// Names of the blobs in one cache entry; single counts are stored as decimal text, tables as
// TableWriter bytes.
constexpr const char* kRuleCount = "rule-count";
constexpr const char* kGroupCount = "rule-groups";
constexpr const char* kFilesLoaded = "files-loaded";
constexpr const char* kProblems = "base-problems";
// Present only when the base has a first pass.
constexpr const char* kFirstPass = "first-pass";
constexpr const char* kFirstPassRules = "first-pass-rules";
constexpr const char* kLiterals = "first-pass-literals";
constexpr const char* kClauseRules = "first-pass-clause-rules";
constexpr const char* kRuleGroups = "first-pass-rule-groups";
// The rules decided without libyara, and the gates.
constexpr const char* kDirectOps = "direct-ops";
constexpr const char* kDirectRules = "direct-rules";
constexpr const char* kDirectPatterns = "direct-patterns";
constexpr const char* kDirectDatabase = "direct-database";
constexpr const char* kDirectRegexDatabase = "direct-regex-database";
constexpr const char* kDirectStrings = "direct-strings";
constexpr const char* kDirectFallback = "direct-fallback-group";
constexpr const char* kDirectGates = "direct-gates";

// A group's libyara rules (absent for an empty group) and the base index of each.
std::string GroupRulesName(size_t group) { return "group-" + std::to_string(group) + "-rules"; }
// Both names carry the group's position, so FromBlobs finds group g's blobs by counting from 0 up
// to the rule-groups count.
std::string GroupIndexName(size_t group) { return "group-" + std::to_string(group) + "-index"; }

// Tables as bytes: 32-bit little-endian counts and numbers, texts prefixed by their length.
class TableWriter {
 public:
  // Least significant byte first: 0x01020304 is written as the bytes 04 03 02 01.
  void Number(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  }
  // The length prefix lets the reader take the text back without a terminator; an empty text is
  // four zero bytes.
  void Text(const std::string& text) {
    Number(static_cast<uint32_t>(text.size()));
    bytes_ += text;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads what TableWriter writes, moving the cursor at_ forward; a failed read returns false, and
// every caller then gives up on the whole blob.
class TableReader {
 public:
  explicit TableReader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(uint32_t& value) {
    // at_ never passes the end, so the subtraction cannot wrap; fewer than four bytes left is a
    // failed read.
    if (bytes_.size() - at_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
      value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool Text(std::string& text) {
    uint32_t size = 0;
    // The length is checked against the bytes left before substr, so a prefix larger than the rest
    // of the blob fails instead of reading past it.
    if (!Number(size) || bytes_.size() - at_ < size) return false;
    text.assign(bytes_.substr(at_, size));
    at_ += size;
    return true;
  }
  // Readers call this last, so bytes left over after the expected entries reject the blob.
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// The count first, then each number, four bytes each: {2, 7} becomes 12 bytes.
std::string IndexBytes(const std::vector<int>& index) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(index.size()));
  for (int i : index) out.Number(static_cast<uint32_t>(i));
  return out.Take();
}

// Numbers each below `bound`, at most maxCount of them.
std::optional<std::vector<int>> IndexFromBytes(std::string_view bytes, size_t bound,
                                               size_t maxCount) {
  TableReader in(bytes);
  uint32_t count = 0;
  // The count is checked before the vector is sized, so a corrupt count cannot ask for a huge
  // allocation.
  if (!in.Number(count) || count > maxCount) return std::nullopt;
  std::vector<int> index(count);
  for (int& i : index) {
    uint32_t value = 0;
    // Each value must be below bound, so it is a valid position in whatever has bound entries.
    if (!in.Number(value) || value >= bound) return std::nullopt;
    i = static_cast<int>(value);
  }
  if (!in.AtEnd()) return std::nullopt;
  return index;
}

// A literal's flags.
constexpr uint32_t kCaseless = 1;
// Flags are bits: a literal that is both caseless and a pattern stores 3.
constexpr uint32_t kPattern = 2;

std::string LiteralBytes(const std::vector<FirstPassLiteral>& literals) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(literals.size()));
  for (const FirstPassLiteral& l : literals) {
    out.Text(l.literal.bytes);
    out.Number((l.literal.caseless ? kCaseless : 0) | (l.literal.pattern ? kPattern : 0));
    // The clause list nests as an IndexBytes table inside a length-prefixed text, so the reader
    // can cut it out whole.
    out.Text(IndexBytes(l.clauses));
  }
  return out.Take();
}

std::optional<std::vector<FirstPassLiteral>> LiteralsFromBytes(std::string_view bytes,
                                                               size_t clauseCount) {
  TableReader in(bytes);
  uint32_t count = 0;
  // Each literal takes at least twelve bytes, so a count above the blob's size cannot be genuine;
  // checking it bounds the allocation.
  if (!in.Number(count) || count > bytes.size()) return std::nullopt;
  std::vector<FirstPassLiteral> literals(count);
  for (FirstPassLiteral& l : literals) {
    uint32_t flags = 0;
    std::string clauses;
    // Flag bits other than the two known ones reject the literal.
    if (!in.Text(l.literal.bytes) || !in.Number(flags) || (flags & ~(kCaseless | kPattern)) != 0 ||
        !in.Text(clauses))
      return std::nullopt;
    l.literal.caseless = (flags & kCaseless) != 0;
    l.literal.pattern = (flags & kPattern) != 0;
    // Clause indexes must fall below clauseCount, the size of the clause table restored with it.
    std::optional<std::vector<int>> index = IndexFromBytes(clauses, clauseCount, clauseCount);
    if (!index) return std::nullopt;
    l.clauses = std::move(*index);
  }
  if (!in.AtEnd()) return std::nullopt;
  return literals;
}

std::string OpBytes(const std::vector<ConditionOp>& ops) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(ops.size()));
  for (const ConditionOp& op : ops) {
    // code in the low byte and arg in the next: code 3 with arg 2 gives 0x203. The value goes as
    // two 32-bit halves, low first, through uint64_t so negative values come back unchanged.
    out.Number(op.code | static_cast<uint32_t>(op.arg) << 8);
    out.Number(op.string);
    const uint64_t value = static_cast<uint64_t>(op.value);
    out.Number(static_cast<uint32_t>(value));
    out.Number(static_cast<uint32_t>(value >> 32));
  }
  return out.Take();
}

// Steps that name no string at or past `strings`; what they compute is checked as they run.
std::optional<std::vector<ConditionOp>> OpsFromBytes(std::string_view bytes, uint32_t strings) {
  TableReader in(bytes);
  uint32_t count = 0;
  if (!in.Number(count) || count > bytes.size()) return std::nullopt;
  std::vector<ConditionOp> ops(count);
  for (ConditionOp& op : ops) {
    uint32_t code = 0, low = 0, high = 0;
    if (!in.Number(code) || !in.Number(op.string) || !in.Number(low) || !in.Number(high) ||
        (code & 0xff) > ConditionOp::Rule || code > 0xffff)
      return std::nullopt;
    op.code = static_cast<uint8_t>(code & 0xff);
    op.arg = static_cast<uint8_t>(code >> 8);
    op.value = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
    // Found and Count steps index a string, so they must fall below the direct rules' string
    // count.
    if ((op.code == ConditionOp::Found || op.code == ConditionOp::Count) && op.string >= strings)
      return std::nullopt;
  }
  if (!in.AtEnd()) return std::nullopt;
  return ops;
}

void RangeBytes(TableWriter& out, const ProgramRange& range) {
  out.Number(range.begin);
  out.Number(range.end);
}

bool RangeFromBytes(TableReader& in, size_t ops, ProgramRange& range) {
  // begin <= end <= ops; an empty range is allowed.
  return in.Number(range.begin) && in.Number(range.end) && range.begin <= range.end && range.end <= ops;
}

// Five flag bits; all of them set gives 31, the largest flags value PatternsFromBytes accepts.
constexpr uint32_t kPatternCaseless = 1, kPatternWide = 2, kPatternFullword = 4, kPatternEvery = 8,
                   kPatternRegex = 16;

std::string PatternBytes(const std::vector<ExactPattern>& patterns) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(patterns.size()));
  for (const ExactPattern& p : patterns) {
    out.Text(p.bytes);
    out.Text(p.mask);
    out.Number(p.anchor);
    out.Number(p.anchorLength);
    out.Number((p.caseless ? kPatternCaseless : 0) | (p.wide ? kPatternWide : 0) |
               (p.fullword ? kPatternFullword : 0) | (p.everyMatch ? kPatternEvery : 0) |
               (p.regex ? kPatternRegex : 0));
    out.Number(p.string);
    out.Number(p.width);
  }
  return out.Take();
}

std::optional<std::vector<ExactPattern>> PatternsFromBytes(std::string_view bytes, uint32_t strings) {
  TableReader in(bytes);
  uint32_t count = 0;
  if (!in.Number(count) || count > bytes.size()) return std::nullopt;
  std::vector<ExactPattern> patterns(count);
  for (ExactPattern& p : patterns) {
    uint32_t flags = 0;
    // Empty pattern bytes are refused, and a mask is either empty or has one byte per pattern
    // byte.
    if (!in.Text(p.bytes) || p.bytes.empty() || !in.Text(p.mask) || !in.Number(p.anchor) ||
        !in.Number(p.anchorLength) || !in.Number(flags) || !in.Number(p.string) || !in.Number(p.width) ||
        p.string >= strings || flags > 31 || (!p.mask.empty() && p.mask.size() != p.bytes.size()))
      return std::nullopt;
    // regex is set first because the check below depends on it. For a literal of 10 bytes, anchor
    // 6 with anchorLength 5 is refused, since 10 - 6 = 4 < 5; anchor is compared with the size
    // first, so that subtraction cannot wrap.
    p.regex = flags & kPatternRegex;
    // A regular expression's whole words are checked over its one width; a literal is found by
    // a run of its bytes.
    if (p.regex ? (p.fullword && p.width == 0) || p.anchorLength != p.width || !p.mask.empty()
                : p.anchorLength == 0 || p.anchor > p.bytes.size() || p.bytes.size() - p.anchor < p.anchorLength)
      return std::nullopt;
    p.caseless = flags & kPatternCaseless;
    p.wide = flags & kPatternWide;
    p.fullword = flags & kPatternFullword;
    p.everyMatch = flags & kPatternEvery;
  }
  if (!in.AtEnd()) return std::nullopt;
  return patterns;
}

// Each part of DirectRules gets its own blob; strings and the fallback group go as decimal text so
// ReadCount reads them back.
void AddDirectBlobs(const DirectRules& direct, BaseCache::Blobs& blobs) {
  blobs[kDirectOps] = OpBytes(direct.ops);
  TableWriter rules;
  rules.Number(static_cast<uint32_t>(direct.rules.size()));
  for (const DirectRules::Rule& rule : direct.rules) {
    // Each direct rule is its base rule index followed by its program range.
    rules.Number(static_cast<uint32_t>(rule.rule));
    RangeBytes(rules, rule.program);
  }
  blobs[kDirectRules] = rules.Take();
  blobs[kDirectPatterns] = PatternBytes(direct.patterns);
  blobs[kDirectDatabase] = direct.database.Serialize();
  blobs[kDirectRegexDatabase] = direct.regexDatabase.Serialize();
  blobs[kDirectStrings] = std::to_string(direct.strings);
  blobs[kDirectFallback] = std::to_string(direct.fallbackGroup);
  TableWriter gates;
  gates.Number(static_cast<uint32_t>(direct.gates.size()));
  // The gate count first, then one range per gate.
  for (const ProgramRange& gate : direct.gates) RangeBytes(gates, gate);
  blobs[kDirectGates] = gates.Take();
}

// Declared ahead because DirectFromBlobs reads counts with it.
bool ReadCount(const BaseCache::BlobViews& blobs, const char* name, int& count);

// Nothing is restored that does not hold together: rules in order and in the base, programs
// within the steps, a fallback group that exists, a database where there are patterns.
std::optional<DirectRules> DirectFromBlobs(const BaseCache::BlobViews& blobs, size_t ruleCount, int groupCount) {
  int strings = 0, fallback = 0;
  const auto ops = blobs.find(kDirectOps), rules = blobs.find(kDirectRules),
             patterns = blobs.find(kDirectPatterns), database = blobs.find(kDirectDatabase),
             gates = blobs.find(kDirectGates);
  // The fallback group must be one of the groups restored.
  if (ops == blobs.end() || rules == blobs.end() || patterns == blobs.end() || database == blobs.end() ||
      gates == blobs.end() || !ReadCount(blobs, kDirectStrings, strings) ||
      !ReadCount(blobs, kDirectFallback, fallback) || fallback >= groupCount)
    return std::nullopt;
  DirectRules direct;
  // ReadCount only accepts non-negative values, so the cast keeps the number.
  direct.strings = static_cast<uint32_t>(strings);
  direct.fallbackGroup = fallback;
  // Steps and patterns are restored first, because the rule programs below are checked against the
  // number of steps.
  std::optional<std::vector<ConditionOp>> steps = OpsFromBytes(ops->second, direct.strings);
  std::optional<std::vector<ExactPattern>> forms = PatternsFromBytes(patterns->second, direct.strings);
  if (!steps || !forms) return std::nullopt;
  direct.ops = std::move(*steps);
  direct.patterns = std::move(*forms);
  TableReader in(rules->second);
  uint32_t count = 0;
  // At most one direct rule per base rule.
  if (!in.Number(count) || count > ruleCount) return std::nullopt;
  direct.rules.resize(count);
  int last = -1;
  for (DirectRules::Rule& rule : direct.rules) {
    uint32_t index = 0;
    // Indexes must rise strictly: 3, 5, 9 is accepted; 3, 3 or 5, 3 is refused.
    if (!in.Number(index) || index >= ruleCount || static_cast<int>(index) <= last ||
        !RangeFromBytes(in, direct.ops.size(), rule.program))
      return std::nullopt;
    rule.rule = last = static_cast<int>(index);
  }
  // With any direct rule, the fallback group must be 1 or above.
  if (!in.AtEnd() || (!direct.rules.empty() && fallback < 1)) return std::nullopt;
  // A rule looks only at rules decided before it; a gate at none.
  auto looksBack = [&](const ProgramRange& range, size_t before) {
    // A Rule step's string field names a position among the direct rules: the rule at position 2
    // may name 0 or 1. Gates are checked with 0, so any Rule step in a gate fails.
    for (uint32_t i = range.begin; i < range.end; ++i)
      if (direct.ops[i].code == ConditionOp::Rule && direct.ops[i].string >= before) return false;
    return true;
  };
  for (size_t i = 0; i < direct.rules.size(); ++i)
    if (!looksBack(direct.rules[i].program, i)) return std::nullopt;
  TableReader gateIn(gates->second);
  // Either no gates at all or exactly one per base rule.
  if (!gateIn.Number(count) || (count != 0 && count != ruleCount)) return std::nullopt;
  direct.gates.resize(count);
  for (ProgramRange& gate : direct.gates)
    if (!RangeFromBytes(gateIn, direct.ops.size(), gate) || !looksBack(gate, 0)) return std::nullopt;
  if (!gateIn.AtEnd()) return std::nullopt;
  const auto regexDatabase = blobs.find(kDirectRegexDatabase);
  if (regexDatabase == blobs.end()) return std::nullopt;
  direct.database = FirstPassDatabase::Deserialize(database->second);
  direct.regexDatabase = FirstPassDatabase::Deserialize(regexDatabase->second);
  // A kind of pattern without its database, or a database without its patterns.
  const bool literals = std::any_of(direct.patterns.begin(), direct.patterns.end(), [](const ExactPattern& p) { return !p.regex; });
  const bool regexes = std::any_of(direct.patterns.begin(), direct.patterns.end(), [](const ExactPattern& p) { return p.regex; });
  // Refused both ways: literal patterns with an empty literal database, or a non-empty database
  // with none, and the same for regular expressions.
  if (literals == direct.database.empty() || regexes == direct.regexDatabase.empty()) return std::nullopt;
  return direct;
}

std::string ProblemBytes(const std::vector<BaseProblem>& problems) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(problems.size()));
  for (const BaseProblem& p : problems) {
    out.Text(p.file);
    // A negative line is stored as 0, which Text shows as no line.
    out.Number(static_cast<uint32_t>(std::max(p.line, 0)));
    out.Text(p.message);
  }
  return out.Take();
}

std::optional<std::vector<BaseProblem>> ProblemsFromBytes(std::string_view bytes) {
  TableReader in(bytes);
  uint32_t count = 0;
  if (!in.Number(count) || count > bytes.size()) return std::nullopt;
  std::vector<BaseProblem> problems(count);
  for (BaseProblem& p : problems) {
    uint32_t line = 0;
    // Lines above INT32_MAX are refused so the cast to int keeps the value.
    if (!in.Text(p.file) || !in.Number(line) || line > INT32_MAX || !in.Text(p.message))
      return std::nullopt;
    p.line = static_cast<int>(line);
  }
  if (!in.AtEnd()) return std::nullopt;
  return problems;
}

bool ReadCount(const BaseCache::BlobViews& blobs, const char* name, int& count) {
  const auto found = blobs.find(name);
  if (found == blobs.end()) return false;
  const std::string_view text = found->second;
  // from_chars refuses leading spaces, '+' and values out of int range; the end check refuses
  // trailing text such as "12x"; "-3" parses but fails count >= 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 0;
}

}  // namespace

// The cache only saves time: running out of memory while reading or writing it costs the
// time, never the rules.
CompiledBase CachedBases::Load(const std::string& folder, const std::vector<BaseText>& bases) {
  // Stays empty if hashing throws; then the cache is neither read nor written.
  std::optional<Sha256::Digest> sources;
  try {
    sources = SourcesDigest(bases);
    // Anything FromBlobs cannot restore whole gives nullopt and falls through to compiling.
    if (std::optional<BaseCache::Contents> cache = BaseCache::Load(folder, *sources)) {
      if (std::optional<CompiledBase> base = FromBlobs(cache->blobs())) {
        base->sources = sources;
        return std::move(*base);
      }
    }
  } catch (const std::exception&) {
  }
  CompiledBase base = BaseLoader::Load(bases);
  // Set even when the cache cannot be written afterwards.
  base.sources = sources;
  try {
    // Not being able to write it (a read-only program folder) costs the next start the same.
    std::optional<BaseCache::Blobs> blobs = sources ? ToBlobs(base) : std::nullopt;
    if (blobs) BaseCache::Store(folder, *sources, *blobs);
  } catch (const std::exception&) {
  }
  return base;
}

CompiledBase CachedBases::LoadFolder(const std::string& folder) {
  std::vector<BaseProblem> unread;
  // Unread files are collected apart from the cache path and added after Load.
  const std::vector<BaseText> bases = BaseLoader::ReadFolder(folder, &unread);
  CompiledBase base = Load(folder, bases);
  // Files that could not be read are no sources of the cache: named afresh on every start,
  // among the others in name order.
  base.problems.insert(base.problems.end(), unread.begin(), unread.end());
  // Stable, so problems of the same file keep the order they were listed in.
  std::stable_sort(base.problems.begin(), base.problems.end(),
                   [](const BaseProblem& a, const BaseProblem& b) { return a.file < b.file; });
  return base;
}

Sha256::Digest CachedBases::SourcesDigest(const std::vector<BaseText>& bases) {
  Sha256 sha;
  // Lengths go first, so that no two different lists give the same stream.
  sha.UpdateNumber(kFormatVersion);
  sha.UpdateNumber(bases.size());
  for (const BaseText& base : bases) {
    sha.UpdateNumber(base.name.size());
    sha.Update(base.name);
    sha.UpdateNumber(base.text.size());
    sha.Update(base.text);
  }
  return sha.Finish();
}

std::optional<BaseCache::Blobs> CachedBases::ToBlobs(const CompiledBase& base) {
  // Nothing to store without groups; FromBlobs would refuse a group count of 0 in any case.
  if (base.groups.empty()) return std::nullopt;
  BaseCache::Blobs blobs;
  for (size_t g = 0; g < base.groups.size(); ++g) {
    const RuleGroup& group = base.groups[g];
    // An empty group stores only its index; FromBlobs requires exactly this pairing.
    if (group.rules()) {
      std::optional<std::string> bytes = RulesBytes::Save(group.rules());
      // If one group's libyara rules cannot be saved, no cache is written.
      if (!bytes) return std::nullopt;
      blobs[GroupRulesName(g)] = std::move(*bytes);
    }
    // Every group stores an index blob, so the group count never exceeds the number of blobs.
    blobs[GroupIndexName(g)] = IndexBytes(group.fullIndex());
  }
  blobs[kGroupCount] = std::to_string(base.groups.size());
  blobs[kRuleCount] = std::to_string(base.rules.ruleCount());
  blobs[kFilesLoaded] = std::to_string(base.rules.filesLoaded());
  blobs[kProblems] = ProblemBytes(base.problems);
  // Without rule groups only the libyara part is stored; FromBlobs accepts that only when there is
  // one group.
  if (base.ruleGroups.empty()) return blobs;
  std::string database = base.firstPass.Serialize();
  // An empty serialization of a non-empty database means it could not be saved, so no cache; an
  // empty database is stored as an empty blob.
  if (database.empty() && !base.firstPass.empty()) return std::nullopt;
  blobs[kFirstPass] = std::move(database);
  AddDirectBlobs(base.direct, blobs);
  blobs[kFirstPassRules] = std::to_string(base.firstPassRules);
  blobs[kLiterals] = LiteralBytes(base.literals);
  blobs[kClauseRules] = IndexBytes(base.clauseRules);
  blobs[kRuleGroups] = IndexBytes(base.ruleGroups);
  return blobs;
}

std::optional<CompiledBase> CachedBases::FromBlobs(const BaseCache::BlobViews& blobs) {
  const auto problemBytes = blobs.find(kProblems);
  int files = 0, ruleCount = 0, groupCount = 0;
  if (problemBytes == blobs.end() || !ReadCount(blobs, kFilesLoaded, files) ||
      !ReadCount(blobs, kRuleCount, ruleCount) || !ReadCount(blobs, kGroupCount, groupCount) ||
      groupCount < 1 || static_cast<size_t>(groupCount) > blobs.size())
    return std::nullopt;
  std::optional<std::vector<BaseProblem>> problems = ProblemsFromBytes(problemBytes->second);
  if (!problems) return std::nullopt;
  const size_t rules = static_cast<size_t>(ruleCount);
  CompiledBase base;
  for (size_t g = 0; g < static_cast<size_t>(groupCount); ++g) {
    const auto index = blobs.find(GroupIndexName(g));
    if (index == blobs.end()) return std::nullopt;
    // At most ruleCount entries, each below ruleCount.
    std::optional<std::vector<int>> fullIndex = IndexFromBytes(index->second, rules, rules);
    if (!fullIndex) return std::nullopt;
    const auto bytes = blobs.find(GroupRulesName(g));
    // A rules blob must be present exactly when the group's index is not empty.
    if ((bytes == blobs.end()) != fullIndex->empty()) return std::nullopt;
    YR_RULES* compiled = bytes == blobs.end() ? nullptr : RulesBytes::Load(bytes->second);
    // A present rules blob that libyara cannot load rejects the entry.
    if (bytes != blobs.end() && !compiled) return std::nullopt;
    base.groups.emplace_back(compiled, std::move(*fullIndex));
  }
  // Checks that each group holds as many rules as its index says, in order, and that the
  // groups hold every rule.
  std::optional<RuleSet> described = BaseLoader::Describe(base.groups, rules, files);
  if (!described) return std::nullopt;
  base.rules = std::move(*described);
  base.problems = std::move(*problems);
  const auto database = blobs.find(kFirstPass);
  // Without a first-pass blob, only a base of one group is accepted.
  if (database == blobs.end()) return groupCount == 1 ? std::optional(std::move(base)) : std::nullopt;

  // A first pass that cannot be restored whole is no first pass: the cache is rebuilt.
  int firstPassRules = 0;
  const auto literals = blobs.find(kLiterals);
  const auto clauseRules = blobs.find(kClauseRules);
  const auto ruleGroups = blobs.find(kRuleGroups);
  // firstPassRules may not exceed the number of rules.
  if (!ReadCount(blobs, kFirstPassRules, firstPassRules) ||
      static_cast<size_t>(firstPassRules) > rules || literals == blobs.end() ||
      clauseRules == blobs.end() || ruleGroups == blobs.end())
    return std::nullopt;
  std::optional<std::vector<int>> clauses =
      IndexFromBytes(clauseRules->second, rules, clauseRules->second.size());
  std::optional<std::vector<int>> groups =
      IndexFromBytes(ruleGroups->second, static_cast<size_t>(groupCount), rules);
  if (!clauses || !groups || groups->size() != rules) return std::nullopt;
  std::optional<std::vector<FirstPassLiteral>> table =
      LiteralsFromBytes(literals->second, clauses->size());
  if (!table) return std::nullopt;
  // Direct rules are checked against the rule count and the group count.
  std::optional<DirectRules> direct = DirectFromBlobs(blobs, rules, groupCount);
  if (!direct) return std::nullopt;
  base.direct = std::move(*direct);
  // An empty database: no literal to look for.
  base.firstPass = FirstPassDatabase::Deserialize(database->second);
  // An empty database is accepted only when its blob was empty and the literal table is empty.
  if (base.firstPass.empty() && (!database->second.empty() || !table->empty())) return std::nullopt;
  base.literals = std::move(*table);
  base.clauseRules = std::move(*clauses);
  base.ruleGroups = std::move(*groups);
  // firstPassRules passed ReadCount, so it is non-negative and the cast keeps it.
  base.firstPassRules = static_cast<size_t>(firstPassRules);
  return base;
}

}  // namespace morvex

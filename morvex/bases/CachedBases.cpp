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

constexpr const char* kYaraRules = "yara-rules";
constexpr const char* kFilesLoaded = "files-loaded";
constexpr const char* kProblems = "base-problems";
// Present only when the base has a first pass.
constexpr const char* kFirstPass = "first-pass";
constexpr const char* kFirstPassRules = "first-pass-rules";
constexpr const char* kLiterals = "first-pass-literals";
constexpr const char* kClauseRules = "first-pass-clause-rules";
constexpr const char* kAlwaysRules = "always-rules";
constexpr const char* kAlwaysIndex = "always-index";

void PutCount(Sha256& sha, uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xff);
  sha.Update(std::string_view(bytes, sizeof bytes));
}

// Tables as bytes: 32-bit little-endian counts and numbers, texts prefixed by their length.
class TableWriter {
 public:
  void Number(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  }
  void Text(const std::string& text) {
    Number(static_cast<uint32_t>(text.size()));
    bytes_ += text;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class TableReader {
 public:
  explicit TableReader(const std::string& bytes) : bytes_(bytes) {}
  bool Number(uint32_t& value) {
    if (bytes_.size() - at_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
      value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool Text(std::string& text) {
    uint32_t size = 0;
    if (!Number(size) || bytes_.size() - at_ < size) return false;
    text.assign(bytes_, at_, size);
    at_ += size;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

std::string IndexBytes(const std::vector<int>& index) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(index.size()));
  for (int i : index) out.Number(static_cast<uint32_t>(i));
  return out.Take();
}

// Numbers each below `bound`, at most maxCount of them.
std::optional<std::vector<int>> IndexFromBytes(const std::string& bytes, size_t bound,
                                               size_t maxCount) {
  TableReader in(bytes);
  uint32_t count = 0;
  if (!in.Number(count) || count > maxCount) return std::nullopt;
  std::vector<int> index(count);
  for (int& i : index) {
    uint32_t value = 0;
    if (!in.Number(value) || value >= bound) return std::nullopt;
    i = static_cast<int>(value);
  }
  if (!in.AtEnd()) return std::nullopt;
  return index;
}

// A literal's flags.
constexpr uint32_t kCaseless = 1;
constexpr uint32_t kPattern = 2;

std::string LiteralBytes(const std::vector<FirstPassLiteral>& literals) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(literals.size()));
  for (const FirstPassLiteral& l : literals) {
    out.Text(l.literal.bytes);
    out.Number((l.literal.caseless ? kCaseless : 0) | (l.literal.pattern ? kPattern : 0));
    out.Text(IndexBytes(l.clauses));
  }
  return out.Take();
}

std::optional<std::vector<FirstPassLiteral>> LiteralsFromBytes(const std::string& bytes,
                                                               size_t clauseCount) {
  TableReader in(bytes);
  uint32_t count = 0;
  if (!in.Number(count) || count > bytes.size()) return std::nullopt;
  std::vector<FirstPassLiteral> literals(count);
  for (FirstPassLiteral& l : literals) {
    uint32_t flags = 0;
    std::string clauses;
    if (!in.Text(l.literal.bytes) || !in.Number(flags) || (flags & ~(kCaseless | kPattern)) != 0 ||
        !in.Text(clauses))
      return std::nullopt;
    l.literal.caseless = (flags & kCaseless) != 0;
    l.literal.pattern = (flags & kPattern) != 0;
    std::optional<std::vector<int>> index = IndexFromBytes(clauses, clauseCount, clauseCount);
    if (!index) return std::nullopt;
    l.clauses = std::move(*index);
  }
  if (!in.AtEnd()) return std::nullopt;
  return literals;
}

std::string ProblemBytes(const std::vector<BaseProblem>& problems) {
  TableWriter out;
  out.Number(static_cast<uint32_t>(problems.size()));
  for (const BaseProblem& p : problems) {
    out.Text(p.file);
    out.Number(static_cast<uint32_t>(std::max(p.line, 0)));
    out.Text(p.message);
  }
  return out.Take();
}

std::optional<std::vector<BaseProblem>> ProblemsFromBytes(const std::string& bytes) {
  TableReader in(bytes);
  uint32_t count = 0;
  if (!in.Number(count) || count > bytes.size()) return std::nullopt;
  std::vector<BaseProblem> problems(count);
  for (BaseProblem& p : problems) {
    uint32_t line = 0;
    if (!in.Text(p.file) || !in.Number(line) || line > INT32_MAX || !in.Text(p.message))
      return std::nullopt;
    p.line = static_cast<int>(line);
  }
  if (!in.AtEnd()) return std::nullopt;
  return problems;
}

bool ReadCount(const BaseCache::Blobs& blobs, const char* name, int& count) {
  const auto found = blobs.find(name);
  if (found == blobs.end()) return false;
  const std::string& text = found->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 0;
}

}  // namespace

// The cache only saves time: running out of memory while reading or writing it costs the
// time, never the rules.
CompiledBase CachedBases::Load(const std::string& folder, const std::vector<BaseText>& bases) {
  std::optional<Sha256::Digest> sources;
  try {
    sources = SourcesDigest(bases);
    if (std::optional<BaseCache::Blobs> blobs = BaseCache::Load(folder, *sources)) {
      if (std::optional<CompiledBase> base = FromBlobs(*blobs)) return std::move(*base);
    }
  } catch (const std::exception&) {
  }
  CompiledBase base = BaseLoader::Load(bases);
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
  const std::vector<BaseText> bases = BaseLoader::ReadFolder(folder, &unread);
  CompiledBase base = Load(folder, bases);
  // Files that could not be read are no sources of the cache: named afresh on every start,
  // among the others in name order.
  base.problems.insert(base.problems.end(), unread.begin(), unread.end());
  std::stable_sort(base.problems.begin(), base.problems.end(),
                   [](const BaseProblem& a, const BaseProblem& b) { return a.file < b.file; });
  return base;
}

Sha256::Digest CachedBases::SourcesDigest(const std::vector<BaseText>& bases) {
  Sha256 sha;
  // Lengths go first, so that no two different lists give the same stream.
  PutCount(sha, kFormatVersion);
  PutCount(sha, bases.size());
  for (const BaseText& base : bases) {
    PutCount(sha, base.name.size());
    sha.Update(base.name);
    PutCount(sha, base.text.size());
    sha.Update(base.text);
  }
  return sha.Finish();
}

std::optional<BaseCache::Blobs> CachedBases::ToBlobs(const CompiledBase& base) {
  const RuleSet& rules = base.rules;
  if (!rules.rules()) return std::nullopt;
  std::optional<std::string> bytes = RulesBytes::Save(rules.rules());
  if (!bytes) return std::nullopt;
  BaseCache::Blobs blobs;
  blobs[kYaraRules] = std::move(*bytes);
  blobs[kFilesLoaded] = std::to_string(rules.filesLoaded());
  blobs[kProblems] = ProblemBytes(base.problems);
  if (base.firstPass.empty()) return blobs;

  std::string database = base.firstPass.Serialize();
  if (database.empty()) return blobs;
  if (base.always.rules()) {
    std::optional<std::string> always = RulesBytes::Save(base.always.rules());
    if (!always) return blobs;
    blobs[kAlwaysRules] = std::move(*always);
    blobs[kAlwaysIndex] = IndexBytes(base.always.fullIndex());
  }
  blobs[kFirstPass] = std::move(database);
  blobs[kFirstPassRules] = std::to_string(base.firstPassRules);
  blobs[kLiterals] = LiteralBytes(base.literals);
  blobs[kClauseRules] = IndexBytes(base.clauseRules);
  return blobs;
}

std::optional<CompiledBase> CachedBases::FromBlobs(const BaseCache::Blobs& blobs) {
  const auto yaraRules = blobs.find(kYaraRules);
  const auto problemBytes = blobs.find(kProblems);
  int files = 0;
  if (yaraRules == blobs.end() || problemBytes == blobs.end() ||
      !ReadCount(blobs, kFilesLoaded, files))
    return std::nullopt;
  std::optional<std::vector<BaseProblem>> problems = ProblemsFromBytes(problemBytes->second);
  if (!problems) return std::nullopt;
  YR_RULES* rules = RulesBytes::Load(yaraRules->second);
  if (!rules) return std::nullopt;
  CompiledBase base;
  base.rules = BaseLoader::FromRules(rules, files);
  base.problems = std::move(*problems);
  const auto database = blobs.find(kFirstPass);
  if (database == blobs.end()) return base;

  // A first pass that cannot be restored whole is no first pass: the cache is rebuilt.
  const size_t ruleCount = base.rules.ruleCount();
  int firstPassRules = 0;
  const auto literals = blobs.find(kLiterals);
  const auto clauseRules = blobs.find(kClauseRules);
  if (!ReadCount(blobs, kFirstPassRules, firstPassRules) ||
      static_cast<size_t>(firstPassRules) > ruleCount || literals == blobs.end() ||
      clauseRules == blobs.end())
    return std::nullopt;
  std::optional<std::vector<int>> clauses =
      IndexFromBytes(clauseRules->second, ruleCount, clauseRules->second.size());
  if (!clauses) return std::nullopt;
  std::optional<std::vector<FirstPassLiteral>> table =
      LiteralsFromBytes(literals->second, clauses->size());
  if (!table) return std::nullopt;
  const auto alwaysRules = blobs.find(kAlwaysRules);
  const auto alwaysIndex = blobs.find(kAlwaysIndex);
  if ((alwaysRules == blobs.end()) != (alwaysIndex == blobs.end())) return std::nullopt;
  if (alwaysRules != blobs.end()) {
    std::optional<std::vector<int>> index = IndexFromBytes(alwaysIndex->second, ruleCount, ruleCount);
    if (!index) return std::nullopt;
    YR_RULES* always = RulesBytes::Load(alwaysRules->second);
    if (!always) return std::nullopt;
    base.always = AlwaysRules(always, std::move(*index));
    size_t alwaysCount = 0;
    const YR_RULE* rule;
    yr_rules_foreach(always, rule) { ++alwaysCount; }
    if (alwaysCount != base.always.fullIndex().size()) return std::nullopt;
  }
  base.firstPass = FirstPassDatabase::Deserialize(database->second);
  if (base.firstPass.empty()) return std::nullopt;
  base.literals = std::move(*table);
  base.clauseRules = std::move(*clauses);
  base.firstPassRules = static_cast<size_t>(firstPassRules);
  return base;
}

}  // namespace morvex

#include "morvex/bases/BaseLoader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yara.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "morvex/bases/FirstPassPlan.h"

namespace morvex {
namespace {

struct CompilerDeleter {
  void operator()(YR_COMPILER* c) const { yr_compiler_destroy(c); }
};
using CompilerPtr = std::unique_ptr<YR_COMPILER, CompilerDeleter>;

void IgnoreMessage(int, const char*, int, const YR_RULE*, const char*, void*) {}

CompilerPtr NewCompiler() {
  YR_COMPILER* raw = nullptr;
  if (yr_compiler_create(&raw) != ERROR_SUCCESS) return nullptr;
  CompilerPtr compiler(raw);
  // A base file must not pull in other files from wherever it likes.
  yr_compiler_set_include_callback(raw, nullptr, nullptr, nullptr);
  yr_compiler_set_callback(raw, IgnoreMessage, nullptr);
  return compiler;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= BaseLoader::kMaxBaseBytes) {
    std::string bytes;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 && bytes.size() <= BaseLoader::kMaxBaseBytes)
      bytes.append(chunk, static_cast<size_t>(n));
    if (n == 0) text = std::move(bytes);
  }
  close(fd);
  return text;
}

// libyara aborts the process when a compiler that reported an error is used again, so each
// base file is first tried alone in a compiler that is thrown away.
bool CompilesAlone(const BaseText& base) {
  // The compiler takes a C string: a NUL byte inside would silently cut the file short.
  if (base.text.find('\0') != std::string::npos) return false;
  CompilerPtr compiler = NewCompiler();
  if (!compiler) return false;
  if (yr_compiler_add_string(compiler.get(), base.text.c_str(), base.name.c_str()) != 0)
    return false;
  YR_RULES* rules = nullptr;
  if (yr_compiler_get_rules(compiler.get(), &rules) != ERROR_SUCCESS) return false;
  yr_rules_destroy(rules);
  return true;
}

const YR_META* FindMeta(const YR_RULE* rule, const char* key) {
  const YR_META* meta;
  yr_rule_metas_foreach(rule, meta) {
    if (std::strcmp(meta->identifier, key) == 0) return meta;
  }
  return nullptr;
}

const char* MetaText(const YR_RULE* rule, const char* key) {
  const YR_META* meta = FindMeta(rule, key);
  return meta && meta->type == META_TYPE_STRING ? meta->string : nullptr;
}

RuleLevel HeuristicLevel(const YR_RULE* rule) {
  const YR_META* meta = FindMeta(rule, "heuristic");
  if (!meta) return RuleLevel::Signature;
  if (meta->type == META_TYPE_STRING && std::strcmp(meta->string, "analyser") == 0)
    return RuleLevel::Analyser;
  if (meta->type == META_TYPE_STRING && std::strcmp(meta->string, "redundant") == 0)
    return RuleLevel::Redundant;
  return RuleLevel::Unknown;
}

VirusInfo DescribeRule(const YR_RULE* rule) {
  VirusInfo info;
  const char* name = MetaText(rule, "name");
  info.name = name && *name ? name : rule->identifier;
  const char* kind = MetaText(rule, "kind");
  info.kind = kind && std::strcmp(kind, "suspicious") == 0 ? VirusKind::Suspicious
                                                           : VirusKind::Virus;
  info.reports = !RULE_IS_PRIVATE(rule);
  const char* cure = MetaText(rule, "cure");
  const YR_META* size = FindMeta(rule, "body_size");
  if (cure && size && size->type == META_TYPE_INTEGER && size->integer > 0) {
    info.bodySize = static_cast<uint64_t>(size->integer);
    if (std::strcmp(cure, "strip-appended") == 0) info.cure = CureMethod::CutTail;
    if (std::strcmp(cure, "strip-prepended") == 0) info.cure = CureMethod::CutHead;
  }
  // A heuristic finds what viruses tend to do, not a body it could cut out.
  info.level = HeuristicLevel(rule);
  if (info.level != RuleLevel::Signature) {
    info.kind = VirusKind::Suspicious;
    info.cure = CureMethod::None;
    info.bodySize = 0;
  }
  return info;
}

// Compiles the given bases together; nullopt names the first base that failed.
struct Combined {
  YR_RULES* rules = nullptr;
  std::optional<size_t> failed;
};

Combined CompileTogether(const std::vector<const BaseText*>& bases) {
  Combined out;
  CompilerPtr compiler = NewCompiler();
  if (!compiler) return out;
  for (size_t i = 0; i < bases.size(); ++i) {
    if (yr_compiler_add_string(compiler.get(), bases[i]->text.c_str(), bases[i]->name.c_str()) !=
        0) {
      out.failed = i;
      return out;
    }
  }
  if (yr_compiler_get_rules(compiler.get(), &out.rules) != ERROR_SUCCESS) out.rules = nullptr;
  return out;
}

// The first pass over the full rules: the literal database and the rules that run where it
// finds nothing. Left empty (libyara on everything) when any step fails.
void AddFirstPass(const std::vector<const BaseText*>& bases, CompiledBase& base) {
  FirstPassPlan plan = PlanFirstPass(base.rules.rules(), bases);
  if (plan.literals.empty()) return;
  AlwaysRules always;
  if (!plan.alwaysTexts.empty()) {
    std::vector<const BaseText*> texts;
    for (const BaseText& text : plan.alwaysTexts) texts.push_back(&text);
    Combined compiled = CompileTogether(texts);
    if (!compiled.rules) return;
    std::optional<std::vector<int>> fullIndex = MapRules(compiled.rules, base.rules.rules());
    always = AlwaysRules(compiled.rules, fullIndex ? std::move(*fullIndex) : std::vector<int>());
    if (!fullIndex) return;
  }
  std::vector<Literal> literals;
  for (const FirstPassLiteral& l : plan.literals) literals.push_back(l.literal);
  FirstPassDatabase database = FirstPassDatabase::Build(literals);
  if (database.empty()) return;
  base.firstPass = std::move(database);
  base.literals = std::move(plan.literals);
  base.always = std::move(always);
  base.firstPassRules = plan.firstPassRules;
}

}  // namespace

bool BaseLoader::IsBaseFileName(const char* name) {
  const size_t n = std::strlen(name);
  auto endsWith = [&](const char* suffix) {
    const size_t m = std::strlen(suffix);
    return n > m && strcasecmp(name + n - m, suffix) == 0;
  };
  return endsWith(".yar") || endsWith(".yara");
}

std::vector<BaseText> BaseLoader::ReadFolder(const std::string& folder) {
  std::vector<BaseText> bases;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return bases;
  while (const dirent* entry = readdir(dir)) {
    if (!IsBaseFileName(entry->d_name)) continue;
    std::optional<std::string> text = ReadWhole(folder + "/" + entry->d_name);
    if (text) bases.push_back({entry->d_name, std::move(*text)});
  }
  closedir(dir);
  std::sort(bases.begin(), bases.end(),
            [](const BaseText& a, const BaseText& b) { return a.name < b.name; });
  return bases;
}

CompiledBase BaseLoader::Load(const std::vector<BaseText>& bases) {
  std::vector<const BaseText*> good;
  for (const auto& base : bases)
    if (CompilesAlone(base)) good.push_back(&base);

  // Files that compile alone but not together (not seen so far) are dropped one at a time.
  Combined combined = CompileTogether(good);
  while (combined.failed) {
    good.erase(good.begin() + static_cast<std::ptrdiff_t>(*combined.failed));
    combined = CompileTogether(good);
  }
  CompiledBase base;
  if (!combined.rules) return base;
  base.rules = FromRules(combined.rules, static_cast<int>(good.size()));
  AddFirstPass(good, base);
  return base;
}


RuleSet BaseLoader::FromRules(YR_RULES* rules, int filesLoaded) {
  std::vector<VirusInfo> infos;
  const YR_RULE* rule;
  yr_rules_foreach(rules, rule) { infos.push_back(DescribeRule(rule)); }
  return RuleSet(rules, std::move(infos), filesLoaded);
}

}  // namespace morvex

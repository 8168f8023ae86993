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
#include <string_view>

#include "morvex/ObjectVariables.h"
#include "morvex/bases/FirstPassPlan.h"

namespace morvex {
namespace {

struct CompilerDeleter {
  void operator()(YR_COMPILER* c) const { yr_compiler_destroy(c); }
};
using CompilerPtr = std::unique_ptr<YR_COMPILER, CompilerDeleter>;

// The first error libyara reports while a compiler takes a file; warnings are not kept.
struct CompileError {
  bool seen = false;
  int line = 0;
  std::string message;
};

void KeepFirstError(int level, const char*, int line, const YR_RULE*, const char* message,
                    void* user) {
  auto* error = static_cast<CompileError*>(user);
  if (level != YARA_ERROR_LEVEL_ERROR || error->seen) return;
  error->seen = true;
  error->line = line;
  error->message = message ? message : "";
}

CompilerPtr NewCompiler(CompileError& error) {
  YR_COMPILER* raw = nullptr;
  if (yr_compiler_create(&raw) != ERROR_SUCCESS) return nullptr;
  CompilerPtr compiler(raw);
  // A base file must not pull in other files from wherever it likes.
  yr_compiler_set_include_callback(raw, nullptr, nullptr, nullptr);
  yr_compiler_set_callback(raw, KeepFirstError, &error);
  // What the matcher sets for each object; rules that use them compile.
  for (const char* name : kExternalVariables)
    if (yr_compiler_define_string_variable(raw, name, "") != ERROR_SUCCESS) return nullptr;
  return compiler;
}

BaseProblem Problem(const BaseText& base, const CompileError& error, const char* otherwise) {
  if (!error.seen) return {base.name, 0, otherwise};
  return {base.name, error.line, error.message};
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
  // Windows editors start UTF-8 files with a byte order mark, which libyara takes for text.
  if (text && std::string_view(*text).starts_with(kByteOrderMark))
    text->erase(0, kByteOrderMark.size());
  return text;
}

// The compiler takes a C string: a NUL byte inside would silently cut the file short.
std::optional<BaseProblem> NulByteProblem(const BaseText& base) {
  const size_t nul = base.text.find('\0');
  if (nul == std::string::npos) return std::nullopt;
  const int line = 1 + static_cast<int>(std::count(base.text.begin(),
                                                   base.text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
  return BaseProblem{base.name, line, "the file holds a NUL byte"};
}

// libyara aborts the process when a compiler that reported an error is used again, so a base
// file that failed among the others is tried alone in a compiler that is thrown away. nullopt
// when it compiles.
std::optional<BaseProblem> ProblemAlone(const BaseText& base) {
  CompileError error;
  CompilerPtr compiler = NewCompiler(error);
  if (!compiler) return BaseProblem{base.name, 0, "libyara could not make a compiler"};
  if (yr_compiler_add_string(compiler.get(), base.text.c_str(), base.name.c_str()) != 0)
    return Problem(base, error, "does not compile");
  YR_RULES* rules = nullptr;
  if (yr_compiler_get_rules(compiler.get(), &rules) != ERROR_SUCCESS)
    return Problem(base, error, "libyara could not finish its rules");
  yr_rules_destroy(rules);
  return std::nullopt;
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

// Compiles the given bases together; failed names the first base that failed, and why.
struct Combined {
  YR_RULES* rules = nullptr;
  std::optional<size_t> failed;
  CompileError error;
};

Combined CompileTogether(const std::vector<const BaseText*>& bases) {
  Combined out;
  CompilerPtr compiler = NewCompiler(out.error);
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
  base.clauseRules = std::move(plan.clauseRules);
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

std::vector<BaseText> BaseLoader::ReadFolder(const std::string& folder,
                                             std::vector<BaseProblem>* unread) {
  std::vector<BaseText> bases;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return bases;
  while (const dirent* entry = readdir(dir)) {
    if (!IsBaseFileName(entry->d_name)) continue;
    std::optional<std::string> text = ReadWhole(folder + "/" + entry->d_name);
    if (text) bases.push_back({entry->d_name, std::move(*text)});
    else if (unread)
      unread->push_back({entry->d_name, 0, "cannot be read (not a regular file, unreadable or larger than 256 MiB)"});
  }
  closedir(dir);
  if (unread)
    std::sort(unread->begin(), unread->end(),
              [](const BaseProblem& a, const BaseProblem& b) { return a.file < b.file; });
  std::sort(bases.begin(), bases.end(),
            [](const BaseText& a, const BaseText& b) { return a.name < b.name; });
  return bases;
}

CompiledBase BaseLoader::Load(const std::vector<BaseText>& bases) {
  // Files that do not compile alone come first in the problems, in the order of the files, then
  // those that compile alone but not with the others.
  std::vector<std::pair<const BaseText*, BaseProblem>> alone;
  std::vector<BaseProblem> withOthers;
  std::vector<const BaseText*> good;
  for (const auto& base : bases) {
    if (std::optional<BaseProblem> problem = NulByteProblem(base)) alone.emplace_back(&base, std::move(*problem));
    else good.push_back(&base);
  }

  // Every libyara compile costs a fixed time, whatever it holds, so all files are compiled
  // together at once; only a file that fails there is tried alone, to say why it is dropped.
  Combined combined = CompileTogether(good);
  while (combined.failed) {
    const BaseText& dropped = *good[*combined.failed];
    if (std::optional<BaseProblem> own = ProblemAlone(dropped)) {
      alone.emplace_back(&dropped, std::move(*own));
    } else {
      BaseProblem problem = Problem(dropped, combined.error, "");
      problem.message = "does not compile with the other base files" +
                        (problem.message.empty() ? "" : ": " + problem.message);
      withOthers.push_back(std::move(problem));
    }
    good.erase(good.begin() + static_cast<std::ptrdiff_t>(*combined.failed));
    combined = CompileTogether(good);
  }
  std::stable_sort(alone.begin(), alone.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BaseProblem> problems;
  for (auto& [text, problem] : alone) problems.push_back(std::move(problem));
  problems.insert(problems.end(), std::make_move_iterator(withOthers.begin()),
                  std::make_move_iterator(withOthers.end()));
  CompiledBase base;
  base.problems = std::move(problems);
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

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
#include <set>
#include <string_view>
#include <utility>

#include "morvex/ObjectVariables.h"
#include "morvex/bases/FirstPassPlan.h"
#include "morvex/bases/RulesBytes.h"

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

// Compiles the parts of a group together, each named as its file; failed names the first part
// that failed, and why.
struct Combined {
  YR_RULES* rules = nullptr;
  std::optional<size_t> failed;
  CompileError error;
};

Combined CompileTogether(const std::vector<PlannedText>& parts,
                         const std::vector<const BaseText*>& files) {
  Combined out;
  CompilerPtr compiler = NewCompiler(out.error);
  if (!compiler) return out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const BaseText& file = *files[parts[i].file];
    const std::string& text = parts[i].whole ? file.text : parts[i].text;
    if (yr_compiler_add_string(compiler.get(), text.c_str(), file.name.c_str()) != 0) {
      out.failed = i;
      return out;
    }
  }
  if (yr_compiler_get_rules(compiler.get(), &out.rules) != ERROR_SUCCESS) out.rules = nullptr;
  return out;
}

// A compiler leaves its rules in a dozen buffers of a megabyte or more each, zeroed as they
// grow; the same rules read back from their saved form take only what they use. For a base of
// several groups that is most of the memory, and of the time, that compiling takes.
RulesBytes::Owned Compact(YR_RULES* rules) {
  RulesBytes::Owned compact = RulesBytes::Copy(rules);
  if (!compact) return RulesBytes::Owned(rules);
  yr_rules_destroy(rules);
  return compact;
}

struct Problems {
  std::vector<std::pair<const BaseText*, BaseProblem>> alone;
  std::vector<BaseProblem> withOthers;
};

// Compiles the base files in rule groups (FirstPassPlan). A file that libyara refuses is
// dropped, noted in the problems, and the groups are made again without it; a file whose rules
// the reader cut wrong is taken whole instead.
class GroupCompiler {
 public:
  GroupCompiler(std::vector<const BaseText*>& good, Problems& problems, size_t groupStrings)
      : good_(good), problems_(problems), groupStrings_(groupStrings) {}

  CompiledBase Load() {
    for (;;) {
      if (good_.empty()) return CompiledBase();
      plan_ = PlanFirstPass(good_, whole_, firstPass_, groupStrings_);
      if (!CompileGroups() || !MapGroups()) continue;
      CompiledBase base;
      if (!plan_.literals.empty()) {
        std::vector<Literal> literals;
        for (const FirstPassLiteral& l : plan_.literals) literals.push_back(l.literal);
        base.firstPass = FirstPassDatabase::Build(literals);
        // No first pass: every rule runs on every object, in one group.
        if (base.firstPass.empty()) {
          firstPass_ = false;
          continue;
        }
      }
      if (Finish(base) || !firstPass_) return base;
      firstPass_ = false;
    }
  }

 private:
  // Every group compiled; false when a part failed, after the plan was changed for it.
  bool CompileGroups() {
    compiled_.clear();
    for (const std::vector<PlannedText>& group : plan_.groups) {
      // Group 0 is empty when every rule has a first pass.
      if (group.empty()) {
        compiled_.emplace_back();
        continue;
      }
      Combined combined = CompileTogether(group, good_);
      if (combined.failed) {
        Refuse(group[*combined.failed], combined.error);
        return false;
      }
      if (!combined.rules) {
        // libyara could not finish rules it took: nothing loads.
        good_.clear();
        return false;
      }
      compiled_.emplace_back(Compact(combined.rules));
    }
    return true;
  }

  // A part that libyara refused: a file that does not compile alone, or whole among the others,
  // is dropped; a file the reader cut into parts is tried whole, as the reader may have cut it
  // wrong.
  void Refuse(const PlannedText& part, const CompileError& error) {
    const BaseText& file = *good_[part.file];
    if (std::optional<BaseProblem> own = ProblemAlone(file)) {
      problems_.alone.emplace_back(&file, std::move(*own));
    } else if (!part.whole) {
      whole_.insert(part.file);
      return;
    } else {
      BaseProblem problem = Problem(file, error, "");
      problem.message = "does not compile with the other base files" +
                        (problem.message.empty() ? "" : ": " + problem.message);
      problems_.withOthers.push_back(std::move(problem));
    }
    // whole_ holds indexes into good_.
    std::set<size_t> shifted;
    for (size_t f : whole_)
      if (f != part.file) shifted.insert(f > part.file ? f - 1 : f);
    whole_ = std::move(shifted);
    good_.erase(good_.begin() + static_cast<std::ptrdiff_t>(part.file));
  }

  // The base's indexes of the groups' rules; false when the groups are not what the plan
  // expects, after the plan was changed for it.
  bool MapGroups() {
    std::vector<const YR_RULES*> groups;
    for (const RulesBytes::Owned& rules : compiled_) groups.push_back(rules.get());
    std::set<size_t> cutWrong;
    map_ = MapPlannedGroups(plan_, good_, groups, cutWrong);
    if (map_) return true;
    whole_.insert(cutWrong.begin(), cutWrong.end());
    // Nothing the reader cut, but the rules are not where the plan put them: no plan holds.
    // With every file whole in one group there is nothing left to try.
    if (cutWrong.empty() && !firstPass_) good_.clear();
    if (cutWrong.empty()) firstPass_ = false;
    return false;
  }

  // False when the groups do not describe every rule, which the plan's making rules out.
  bool Finish(CompiledBase& base) {
    for (size_t g = 0; g < compiled_.size(); ++g)
      base.groups.emplace_back(compiled_[g].release(), std::move(map_->fullIndex[g]));
    std::optional<RuleSet> rules =
        BaseLoader::Describe(base.groups, map_->ruleCount, static_cast<int>(good_.size()));
    if (!rules) return false;
    base.rules = std::move(*rules);
    if (!base.firstPass.empty() || !plan_.direct.empty() || !plan_.gates.empty())
      AddFirstPassTables(std::move(plan_), *map_, base);
    return true;
  }

  std::vector<const BaseText*>& good_;
  Problems& problems_;
  const size_t groupStrings_;
  std::set<size_t> whole_;  // indexes into good_
  bool firstPass_ = true;
  FirstPassPlan plan_;
  std::vector<RulesBytes::Owned> compiled_;
  std::optional<GroupMap> map_;
};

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

CompiledBase BaseLoader::Load(const std::vector<BaseText>& bases, size_t groupStrings) {
  // Files that do not compile alone come first in the problems, in the order of the files, then
  // those that compile alone but not with the others.
  Problems problems;
  std::vector<const BaseText*> good;
  for (const auto& base : bases) {
    if (std::optional<BaseProblem> problem = NulByteProblem(base)) problems.alone.emplace_back(&base, std::move(*problem));
    else good.push_back(&base);
  }
  // Every libyara compile costs a fixed time, whatever it holds, so the files are compiled
  // together in a few groups; only a file that fails there is tried alone, to say why it is
  // dropped.
  CompiledBase base = GroupCompiler(good, problems, groupStrings).Load();
  std::stable_sort(problems.alone.begin(), problems.alone.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [text, problem] : problems.alone) base.problems.push_back(std::move(problem));
  base.problems.insert(base.problems.end(), std::make_move_iterator(problems.withOthers.begin()),
                       std::make_move_iterator(problems.withOthers.end()));
  return base;
}

YR_RULES* BaseLoader::CompileGroup(const std::vector<PlannedText>& parts,
                                     const std::vector<const BaseText*>& files) {
  Combined combined = CompileTogether(parts, files);
  return combined.failed ? nullptr : combined.rules;
}

std::optional<RuleSet> BaseLoader::Describe(const std::vector<RuleGroup>& groups, size_t ruleCount,
                                            int filesLoaded) {
  std::vector<VirusInfo> infos(ruleCount);
  std::vector<bool> described(ruleCount, false);
  for (const RuleGroup& group : groups) {
    if (!group.rules()) continue;
    const YR_RULE* rule;
    size_t at = 0;
    yr_rules_foreach(group.rules(), rule) {
      if (at >= group.fullIndex().size()) return std::nullopt;
      const size_t index = static_cast<size_t>(group.fullIndex()[at]);
      if (index >= ruleCount || (at > 0 && group.fullIndex()[at - 1] >= group.fullIndex()[at]))
        return std::nullopt;
      ++at;
      // A rule in several groups is the same rule in each.
      if (!described[index]) infos[index] = DescribeRule(rule);
      described[index] = true;
    }
    if (at != group.fullIndex().size()) return std::nullopt;
  }
  if (std::find(described.begin(), described.end(), false) != described.end()) return std::nullopt;
  return RuleSet(std::move(infos), filesLoaded);
}

}  // namespace morvex

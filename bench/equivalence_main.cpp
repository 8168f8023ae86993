// vyr-bench-equivalence BASES CORPUS
// The engine must never find other rules than libyara does. Loads the base files of BASES as
// the engine does, then for every file under CORPUS runs plain libyara (every file's rules
// compiled together, no fast mode) and the engine's way: the rules it decides without libyara,
// group 0 where a gate lets it run, and every other group that the first pass and the gates let
// run. Both must find exactly the same rules. Prints the counts and every difference, and exits
// 1 when there is one.
#include <yara.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "morvex/ObjectVariables.h"
#include "morvex/Matcher.h"
#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseLoader.h"
#include "morvex/bases/CompiledBase.h"
#include "morvex/firstpass/FirstPass.h"

namespace fs = std::filesystem;

namespace {

int Collect(YR_SCAN_CONTEXT*, int message, void* data, void* out) {
  if (message == CALLBACK_MSG_RULE_MATCHING)
    static_cast<std::vector<const YR_RULE*>*>(out)->push_back(static_cast<const YR_RULE*>(data));
  return CALLBACK_CONTINUE;
}

// A scanner over some rules, reporting the base index of each rule that matches.
class Runner {
 public:
  Runner(YR_RULES* rules, const std::vector<int>* fullIndex) : rules_(rules), fullIndex_(fullIndex) {
    if (yr_scanner_create(rules, &scanner_) != ERROR_SUCCESS) scanner_ = nullptr;
    if (!scanner_) return;
    yr_scanner_set_flags(scanner_, 0);
    yr_scanner_set_callback(scanner_, Collect, &found_);
  }
  ~Runner() {
    if (scanner_) yr_scanner_destroy(scanner_);
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // -1 stands for a scan that failed.
  void Run(const std::string& bytes, std::set<int>& indexes) {
    found_.clear();
    if (!scanner_ ||
        yr_scanner_scan_mem(scanner_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != ERROR_SUCCESS) {
      indexes.insert(-1);
      return;
    }
    for (const YR_RULE* rule : found_) {
      const auto at = static_cast<size_t>(rule - rules_->rules_table);
      indexes.insert(fullIndex_ ? (*fullIndex_)[at] : static_cast<int>(at));
    }
  }

 private:
  YR_RULES* rules_;
  const std::vector<int>* fullIndex_;
  YR_SCANNER* scanner_ = nullptr;
  std::vector<const YR_RULE*> found_;
};

YR_RULES* CompileAll(const std::vector<morvex::BaseText>& bases) {
  YR_COMPILER* compiler = nullptr;
  if (yr_compiler_create(&compiler) != ERROR_SUCCESS) return nullptr;
  for (const char* name : morvex::kExternalVariables) yr_compiler_define_string_variable(compiler, name, "");
  YR_RULES* rules = nullptr;
  bool added = true;
  for (const morvex::BaseText& base : bases)
    added = added && yr_compiler_add_string(compiler, base.text.c_str(), base.name.c_str()) == 0;
  if (added && yr_compiler_get_rules(compiler, &rules) != ERROR_SUCCESS) rules = nullptr;
  yr_compiler_destroy(compiler);
  return rules;
}

std::string Names(const YR_RULES* rules, const std::set<int>& indexes) {
  std::string names;
  for (int i : indexes)
    names += std::string(names.empty() ? "" : " ") + (i < 0 ? "(scan failed)" : rules->rules_table[i].identifier);
  return names.empty() ? "(none)" : names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BASES CORPUS\n", argv[0]);
    return 2;
  }
  morvex::YaraLibrary yara;
  if (!yara.ready()) return 2;
  const std::vector<morvex::BaseText> texts = morvex::BaseLoader::ReadFolder(argv[1]);
  const morvex::CompiledBase base = morvex::BaseLoader::Load(texts);
  // The engine's rule indexes are plain libyara's when every file loads.
  YR_RULES* plain = base.problems.empty() ? CompileAll(texts) : nullptr;
  if (!plain || base.ruleGroups.empty()) {
    std::fprintf(stderr, "vyr-bench-equivalence: the bases do not all load, or give no first pass\n");
    return 2;
  }
  Runner reference(plain, nullptr);
  // The engine's own way: the rules it decides without libyara, the gates, the groups the first
  // pass lets run; every match found, none passed over.
  morvex::Matcher matcher(base);
  matcher.FindEveryMatch(true);
  size_t files = 0, withMatches = 0, differences = 0, libyaraRuns = 0, direct = 0;
  for (const auto& entry : fs::recursive_directory_iterator(argv[2])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++files;
    std::set<int> expected;
    reference.Run(bytes, expected);
    if (!expected.empty()) ++withMatches;
    const morvex::Matcher::Verdict verdict =
        matcher.Match(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::set<int> found(matcher.matches().begin(), matcher.matches().end());
    if (verdict.failed) found.insert(-1);
    libyaraRuns += matcher.libyaraRuns();
    if (matcher.decidedDirectly()) ++direct;
    if (found == expected) continue;
    ++differences;
    std::printf("!!! %s: libyara finds %s, the engine finds %s\n", entry.path().c_str(),
                Names(plain, expected).c_str(), Names(plain, found).c_str());
  }
  std::printf("equivalence: %zu files, %zu with matches; %zu rules, %zu decided without libyara, "
              "%zu rule groups; libyara runs %.2f times per file; the engine finds what plain "
              "libyara finds in %zu (%zu differences)\n",
              files, withMatches, base.rules.ruleCount(), base.direct.rules.size(), base.groups.size(),
              files ? static_cast<double>(libyaraRuns) / static_cast<double>(files) : 0.0,
              files - differences, differences);
  if (direct != files && !base.direct.rules.empty())
    std::printf("(the exact scan could not be finished on %zu files; libyara decided there)\n", files - direct);
  yr_rules_destroy(plain);
  return differences ? 1 : 0;
}

// vyr-bench-equivalence BASES CORPUS
// The first pass must never change what libyara finds. Loads the base files of BASES as the
// engine does, then for every file under CORPUS runs plain libyara (every rule, no fast mode)
// and the first pass. Where the first pass rules a file out, the rules that run there (the
// always-run set) must find exactly the rules that plain libyara finds; where it does not, the
// engine runs every rule, as plain libyara does. Prints the counts and every difference, and
// exits 1 when there is one.
#include <yara.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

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

// The rules that a scanner over `rules` finds in the bytes, as indexes of the full set.
std::set<int> Matches(YR_RULES* rules, const std::vector<int>* fullIndex, const std::string& bytes) {
  std::vector<const YR_RULE*> found;
  YR_SCANNER* scanner = nullptr;
  if (yr_scanner_create(rules, &scanner) != ERROR_SUCCESS) return {-1};
  yr_scanner_set_flags(scanner, 0);
  yr_scanner_set_callback(scanner, Collect, &found);
  const int rc = yr_scanner_scan_mem(scanner, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  yr_scanner_destroy(scanner);
  if (rc != ERROR_SUCCESS) return {-1};
  std::set<int> indexes;
  for (const YR_RULE* rule : found) {
    const int at = static_cast<int>(rule - rules->rules_table);
    indexes.insert(fullIndex ? (*fullIndex)[static_cast<size_t>(at)] : at);
  }
  return indexes;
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
  const morvex::CompiledBase base = morvex::BaseLoader::Load(morvex::BaseLoader::ReadFolder(argv[1]));
  if (!base.rules.rules() || base.firstPass.empty()) {
    std::fprintf(stderr, "vyr-bench-equivalence: the bases do not load, or give no first pass\n");
    return 2;
  }
  morvex::FirstPassScan firstPass(base.firstPass, morvex::FirstPassTrigger(base));
  size_t files = 0, ruledOut = 0, withMatches = 0, differences = 0;
  for (const auto& entry : fs::recursive_directory_iterator(argv[2])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++files;
    const std::set<int> reference = Matches(base.rules.rules(), nullptr, bytes);
    if (!reference.empty()) ++withMatches;
    firstPass.Begin();
    // Feed cuts the bytes into the parts Hyperscan takes.
    firstPass.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (firstPass.triggered()) continue;
    ++ruledOut;
    const std::set<int> always = base.always.empty()
        ? std::set<int>()
        : Matches(base.always.rules(), &base.always.fullIndex(), bytes);
    if (always == reference) continue;
    ++differences;
    std::printf("!!! %s: libyara finds %s, the rules that run there find %s\n", entry.path().c_str(),
                Names(base.rules.rules(), reference).c_str(), Names(base.rules.rules(), always).c_str());
  }
  std::printf("equivalence: %zu files, %zu with matches; the first pass rules out %zu, where the "
              "always-run rules find what plain libyara finds in %zu (%zu differences)\n",
              files, withMatches, ruledOut, ruledOut - differences, differences);
  return differences ? 1 : 0;
}

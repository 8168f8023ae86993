// vyr-bench-share BASE_FILE...
// Says, for each base file, how many of its rules take part in the engine's first pass (their
// literals are looked for in one pass; libyara runs them only where one is found) and how many
// run on every object.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseLoader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BASE_FILE...\n", argv[0]);
    return 2;
  }
  morvex::YaraLibrary yara;
  if (!yara.ready()) return 1;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      status = 1;
      continue;
    }
    const morvex::CompiledBase base = morvex::BaseLoader::Load({{"base.yar", text.str()}});
    const size_t rules = base.rules.ruleCount();
    if (base.rules.filesLoaded() != 1) {
      std::fprintf(stderr, "%s: does not compile\n", argv[i]);
      status = 1;
      continue;
    }
    const size_t firstPass = base.firstPass.empty() ? 0 : base.firstPassRules;
    std::printf("%s: %zu rules, %zu in the first pass (%.1f%%), %zu run on every object, "
                "%zu literals\n",
                argv[i], rules, firstPass, rules ? 100.0 * firstPass / rules : 0.0,
                base.firstPass.empty() ? rules : base.groups[0].fullIndex().size(),
                base.literals.size());
  }
  return status;
}

// morvex_cache_host BASES_FOLDER: loads the folder's bases as the engine does at start-up and
// prints what it knows, so that tests can start it as another user or several at once.
#include <cstdio>
#include <string>

#include "morvex/YaraLibrary.h"
#include "morvex/bases/CachedBases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BASES_FOLDER\n", argv[0]);
    return 2;
  }
  morvex::YaraLibrary yara;
  if (!yara.ready()) return 1;
  const morvex::CompiledBase base = morvex::CachedBases::LoadFolder(argv[1]);
  const morvex::RuleSet& rules = base.rules;
  std::string names;
  for (size_t i = 0; i < rules.ruleCount(); ++i) names += (i ? "," : "") + rules.info(i).name;
  std::printf("files=%d viruses=%d rules=%s\n", rules.filesLoaded(), rules.virusesKnown(),
              names.c_str());
  return 0;
}

// Arbitrary bytes through the archive walk with the default base and small limits: whatever
// libarchive makes of them, the walk must end within its limits without a sanitizer report.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "morvex/Matcher.h"
#include "morvex/Pacer.h"
#include "morvex/YaraLibrary.h"
#include "morvex/archive/ArchiveFindings.h"
#include "morvex/archive/ArchiveFormats.h"
#include "morvex/archive/ArchiveLimits.h"
#include "morvex/archive/ArchiveWalk.h"
#include "morvex/bases/BaseLoader.h"

namespace {

// Checks what every finding must look like: named after the archive, below it.
struct CheckedFindings : morvex::ArchiveFindings {
  void Flagged(std::string_view member, int) override { Check(member, true); }
  void Note(std::string_view object, std::string_view message) override {
    Check(object, false);
    if (message.empty()) abort();
  }
  void Entering(std::string_view member) override { Check(member, true); }
  static void Check(std::string_view name, bool member) {
    if (name.substr(0, 7) != "archive") abort();
    if (member && name.substr(0, 8) != "archive/") abort();
  }
};

struct Harness {
  morvex::YaraLibrary yara;
  // Compiled in memory: no cache is written into the source tree.
  morvex::CompiledBase base =
      morvex::BaseLoader::Load(morvex::BaseLoader::ReadFolder(MORVEX_BASES_DIR));
  morvex::Matcher matcher{base};
  morvex::ArchiveFormats formats;
  morvex::ArchiveLimits limits;
  std::atomic<bool> stop{false};
  Harness() {
    limits.maxUnpackedBytes = 4u << 20;
    limits.maxMembers = 64;
    limits.maxDepth = 4;
    limits.maxTime = std::chrono::seconds(5);
  }
};

Harness* g_harness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_harness = new Harness;
  if (g_harness->base.rules.virusesKnown() == 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = *g_harness;
  morvex::Pacer pacer(h.stop, nullptr);
  pacer.Begin();
  CheckedFindings findings;
  // A window of a fourth of the limit: members also go through temporary files.
  morvex::ArchiveWalk walk(h.formats, h.limits, h.matcher, pacer, findings, 1u << 20);
  const morvex::WalkSummary summary = walk.Walk("archive", data, size);
  if (summary.flagged > summary.examined || summary.stopped) abort();
  if (!summary.archive && summary.examined != 0) abort();
  return 0;
}

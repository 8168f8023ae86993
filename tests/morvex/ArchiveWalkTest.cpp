// The archive walk inside the engine: no outside program ever runs, the bomb ends at the ratio
// limit, and the limits file.
#include <archive.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "morvex/Matcher.h"
#include "morvex/Pacer.h"
#include "morvex/YaraLibrary.h"
#include "morvex/archive/ArchiveFindings.h"
#include "morvex/archive/ArchiveFormats.h"
#include "morvex/archive/ArchiveLimits.h"
#include "morvex/archive/ArchiveWalk.h"
#include "morvex/bases/BaseLoader.h"
#include "support/TestFolders.h"

namespace morvex {
namespace {

struct RecordedFindings : ArchiveFindings {
  struct Line {
    std::string object, message;
  };
  void Flagged(std::string_view member, int) override { flagged.emplace_back(member); }
  void Note(std::string_view object, std::string_view message) override {
    notes.push_back({std::string(object), std::string(message)});
  }
  void Entering(std::string_view) override {}
  std::vector<std::string> flagged;
  std::vector<Line> notes;
};

// The default base, a matcher over it, and a walk with the given limits.
class Walker {
 public:
  explicit Walker(ArchiveLimits limits = {})
      : base_(BaseLoader::Load(BaseLoader::ReadFolder(VYR_SOURCE_DIR "/bases"))),
        matcher_(base_),
        pacer_(stop_, nullptr),
        walk_(formats_, limits, matcher_, pacer_, findings) {
    pacer_.Begin();
  }
  WalkSummary Walk(const std::string& name, const std::string& bytes) {
    return walk_.Walk(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  const ArchiveFormats& formats() const { return formats_; }
  RecordedFindings findings;

 private:
  YaraLibrary yara_;
  CompiledBase base_;
  Matcher matcher_;
  std::atomic<bool> stop_{false};
  Pacer pacer_;
  ArchiveFormats formats_;
  ArchiveWalk walk_;
};

// Files that libarchive would hand to lrzip, lzop and grzip when those filters are enabled.
const std::pair<const char*, std::string> kOutsideProgramInputs[] = {
    {"lrzip", std::string("LRZI\x00\x06", 6) + std::string(64, '\x01')},
    {"lzop", std::string("\x89LZO\x00\r\n\x1a\n\x10\x30\x20\x40\x09\x40\x01\x03", 17) +
                 std::string(64, '\0')},
    {"grzip", std::string("GRZipII\x00\x02\x04:)", 12) + std::string(64, '\0')},
};

TEST(ArchiveWalk, NoOutsideProgramEverRuns) {
  // Stand-ins first on PATH that record being started.
  const std::string bin = vyrtest::MakeTempDir();
  const std::string record = bin + "/started";
  for (const auto& [program, bytes] : kOutsideProgramInputs) {
    const std::string script = bin + "/" + program;
    vyrtest::WriteFile(script, "#!/bin/sh\necho " + std::string(program) + " >> '" + record +
                                   "'\ncat > /dev/null\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  }
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

  // Control: with every filter enabled, libarchive does start the stand-in for the lrzip file.
  {
    const std::string& lrzip = kOutsideProgramInputs[0].second;
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_raw(a);
    archive_read_open_memory(a, lrzip.data(), lrzip.size());
    archive_read_free(a);
    ASSERT_TRUE(std::filesystem::exists(record)) << "the crafted file does not reach lrzip";
    std::filesystem::remove(record);
  }

  Walker walker;
  const auto& filters = walker.formats().filters();
  for (const char* external : {"lrzip", "grzip"})
    EXPECT_EQ(std::find(filters.begin(), filters.end(), external), filters.end()) << external;
  EXPECT_NE(std::find(filters.begin(), filters.end(), "gzip"), filters.end());
  for (const auto& [program, bytes] : kOutsideProgramInputs) {
    SCOPED_TRACE(program);
    walker.Walk(program, bytes);
    // The walk's own check aside, the reader itself must not start one either.
    const OpenedArchive opened = walker.formats().OpenMemory(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_FALSE(std::filesystem::exists(record)) << vyrtest::ReadFile(record);
  }
  setenv("PATH", oldPath.c_str(), 1);
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 1 GiB of zeros in about 1 MiB: the ratio limit ends it long before the GiB is in memory.
TEST(ArchiveWalk, TheBombEndsAtTheRatioLimit) {
  const std::string bomb = vyrtest::ReadFile(VYR_ZERO_BOMB);
  ASSERT_GT(bomb.size(), 100000u);
  ASSERT_LT(bomb.size(), 4u << 20);
  Walker walker;
  const long before = PeakResidentKiB();
  const WalkSummary summary = walker.Walk("zeros.zip", bomb);
  const long grownMiB = (PeakResidentKiB() - before) / 1024;
  EXPECT_TRUE(summary.archive);
  EXPECT_EQ(summary.examined, 0);
  ASSERT_EQ(walker.findings.notes.size(), 1u);
  EXPECT_EQ(walker.findings.notes[0].object, "zeros.zip");
  EXPECT_EQ(walker.findings.notes[0].message,
            "Archive not fully examined: unpacks to more than 100 times its size (max_ratio)");
  EXPECT_LT(grownMiB, 512) << "the member buffer grew far past the limit";
}

TEST(ArchiveLimits, SettingsAreReadKeyByKey) {
  const ArchiveLimits defaults;
  ArchiveLimits all;
  all.maxUnpackedBytes = uint64_t{64} << 20;
  all.maxRatio = 5;
  all.maxMembers = 7;
  all.maxDepth = 3;
  all.maxTime = std::chrono::seconds(9);
  ArchiveLimits ratio5;
  ratio5.maxRatio = 5;
  const struct {
    const char* text;
    ArchiveLimits expected;
  } cases[] = {
      {"", defaults},
      {"max_unpacked_mb = 64\nmax_ratio=5\n  max_members = 7\nmax_depth\t= 3\nmax_seconds = 9",
       all},
      {"max_ratio = 5\r\n", ratio5},
      {"max_ratio = 9\nmax_ratio = 5\n", ratio5},  // the last one counts
      {"# max_ratio = 5\n; max_ratio = 5\n", defaults},
      {"max_ratio = 0\nmax_members = -3\nmax_depth = 2x\nmax_seconds =\n", defaults},
      {"max_depth = 65\nmax_unpacked_mb = 99999999999999999999\n", defaults},
      {"max_ratio 5\nunknown = 5\n[section]\n", defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(ArchiveLimits::Parse(c.text) == c.expected);
  }
  EXPECT_TRUE(ArchiveLimits::Load("/nonexistent/archive-limits.conf") == defaults);
}

// The shipped file spells out every default, so that editing it is the way to change them.
TEST(ArchiveLimits, ShippedFileHoldsTheDefaults) {
  const std::string path = VYR_SOURCE_DIR "/bases/archive-limits.conf";
  const std::string text = vyrtest::ReadFile(path);
  for (const char* line : {"max_unpacked_mb = 512", "max_ratio = 100", "max_members = 10000",
                           "max_depth = 8", "max_seconds = 120"})
    EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  EXPECT_TRUE(ArchiveLimits::Load(path) == ArchiveLimits());
}

}  // namespace
}  // namespace morvex

// The archive walk inside the engine: no outside program ever runs, the bomb ends at the ratio
// limit, members beyond the memory window go through temporary files, and the limits file.
#include <archive.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include "morvex/Matcher.h"
#include "morvex/Pacer.h"
#include "morvex/YaraLibrary.h"
#include "morvex/archive/ArchiveFindings.h"
#include "morvex/archive/ArchiveFormats.h"
#include "morvex/archive/ArchiveLimits.h"
#include "morvex/archive/ArchiveWalk.h"
#include "bases/samples/DemoSamples.h"
#include "morvex/bases/BaseLoader.h"
#include "support/ArchiveMaker.h"
#include "support/ScopedEnv.h"
#include "support/TestFolders.h"

namespace morvex {
namespace {

struct RecordedFindings : ArchiveFindings {
  struct Line {
    std::string object, message;
  };
  void Flagged(std::string_view member, int) override {
    flagged.emplace_back(member);
    if (onFlagged) onFlagged();
  }
  void Note(std::string_view object, std::string_view message) override {
    notes.push_back({std::string(object), std::string(message)});
  }
  void Entering(std::string_view) override {}
  std::vector<std::string> flagged;
  std::vector<Line> notes;
  std::function<void()> onFlagged;
};

// The default base, a matcher over it, and a walk with the given limits and memory window.
class Walker {
 public:
  explicit Walker(ArchiveLimits limits = {}, size_t window = ArchiveWalk::kMemoryWindow)
      : base_(BaseLoader::Load(BaseLoader::ReadFolder(VYR_SOURCE_DIR "/bases"))),
        matcher_(base_),
        pacer_(stop_, nullptr),
        walk_(formats_, limits, matcher_, pacer_, findings, window) {
    pacer_.Begin();
  }
  WalkSummary Walk(const std::string& name, const std::string& bytes) {
    return walk_.Walk(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  const ArchiveFormats& formats() const { return formats_; }
  Pacer& pacer() { return pacer_; }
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

// The files without a name that this process has open in folder, as the kernel shows them
// ("folder/#inode (deleted)").
std::vector<struct stat> UnnamedFilesOpenIn(const std::string& folder) {
  std::vector<struct stat> files;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    struct stat st {};
    if (!error && target.rfind(folder + "/#", 0) == 0 && stat(fd.path().c_str(), &st) == 0)
      files.push_back(st);
  }
  return files;
}

// A member larger than the memory window goes to a temporary file of its own and is examined
// whole from there: the rule that reads its last bytes fires at every window. Each level's
// member that did not fit stays open while the archive inside it is walked.
TEST(ArchiveWalk, MembersBeyondTheWindowAreExaminedWholeFromTemporaryFiles) {
  const std::string big = vyrdemo::InfectAppended(std::string(24u << 20, '\0'));
  const std::string outer = vyrtest::MakeArchive(
      {"zip"}, {{"inner.tar.gz", vyrtest::MakeArchive({"ustar", "gzip"}, {{"big.bin", big}})}});
  const std::string tmp = vyrtest::MakeTempDir();
  const vyrtest::ScopedEnv tmpdir("TMPDIR", &tmp);
  ArchiveLimits limits;
  limits.maxRatio = 1000000;  // the zeros pack a thousandfold
  const struct {
    size_t window;
    int32_t spilled;
  } cases[] = {{ArchiveWalk::kMemoryWindow, 0}, {4u << 20, 1}, {0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.window));
    Walker walker(limits, c.window);
    std::vector<struct stat> open;
    walker.findings.onFlagged = [&] { open = UnnamedFilesOpenIn(tmp); };
    int intervals = 0;
    walker.pacer().OnEachInterval([&] { ++intervals; });
    const WalkSummary summary = walker.Walk("outer.zip", outer);
    EXPECT_EQ(walker.findings.flagged, std::vector<std::string>{"outer.zip/inner.tar.gz/big.bin"});
    EXPECT_TRUE(walker.findings.notes.empty());
    EXPECT_EQ(summary.examined, 2);
    EXPECT_EQ(summary.spilled, c.spilled);
    EXPECT_LE(summary.peakInMemory, c.window);
    ASSERT_EQ(open.size(), static_cast<size_t>(c.spilled));
    for (const struct stat& st : open) {
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_nlink, 0u);
    }
    // The work set before the walk still runs, beside the walk's own, and is back afterwards.
    EXPECT_GT(intervals, 0);
    const std::function<void()> after = walker.pacer().OnEachInterval(nullptr);
    ASSERT_TRUE(after);
    const int before = intervals;
    after();
    EXPECT_EQ(intervals, before + 1);
  }
  EXPECT_TRUE(UnnamedFilesOpenIn(tmp).empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// A bomb inside an archive: memory holds at most the window whatever the bomb unpacks to; the
// rest goes to a temporary file until the ratio limit ends the walk.
TEST(ArchiveWalk, ANestedBombHoldsNoMoreThanTheWindowInMemory) {
  // Stored, so that the ratio limit lets about 100 MB out: more than the window.
  const std::string outer = vyrtest::MakeArchive({"zip", "none", "zip:compression=store"},
                                                 {{"zeros.zip", vyrtest::ReadFile(VYR_ZERO_BOMB)}});
  Walker walker;
  const WalkSummary summary = walker.Walk("outer.zip", outer);
  EXPECT_EQ(summary.examined, 1) << "zeros.zip";
  EXPECT_EQ(summary.spilled, 1);
  EXPECT_LE(summary.peakInMemory, ArchiveWalk::kMemoryWindow);
  ASSERT_EQ(walker.findings.notes.size(), 1u);
  EXPECT_EQ(walker.findings.notes[0].object, "outer.zip/zeros.zip");
  EXPECT_NE(walker.findings.notes[0].message.find("(max_ratio)"), std::string::npos);
}

// A member whose temporary file cannot be written (here: over the file size limit, as on a full
// disk) is told and not examined; the walk goes on with the next member.
TEST(ArchiveWalk, AMemberThatCannotBeWrittenOutIsToldAndTheWalkGoesOn) {
  const std::string zip = vyrtest::MakeArchive(
      {"zip"}, {{"big.bin", std::string(4u << 20, 'b')}, {"eicar.com", vyrdemo::EicarTestFile()}});
  Walker walker({}, 1u << 20);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const rlimit small{2u << 20, old.rlim_max};
  // Past the limit, write() fails with EFBIG instead of the process being ended.
  const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const WalkSummary summary = walker.Walk("a.zip", zip);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(summary.examined, 1);
  EXPECT_EQ(walker.findings.flagged, std::vector<std::string>{"a.zip/eicar.com"});
  ASSERT_EQ(walker.findings.notes.size(), 1u);
  EXPECT_EQ(walker.findings.notes[0].object, "a.zip/big.bin");
  EXPECT_EQ(walker.findings.notes[0].message,
            "Archive not fully examined: this member's temporary file could not be written: "
            "File too large");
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

// The engine's bounds: a rule that keeps libyara busy for a long time, files too large to hold
// in memory, a file cut short while it is examined.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bases/samples/DemoSamples.h"
#include "support/ArchiveMaker.h"
#include "support/TestFolders.h"
#include "tests/morvex/EngineLibrary.h"
#include "tests/morvex/LargeInfected.h"
#include "tests/morvex/StartedEngine.h"

namespace morvextest {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Reads every 32-bit word of the file: about a minute per GiB.
constexpr char kSlowRule[] =
    "rule Slow { condition: for any i in (0..filesize) : (uint32(i) == 0x11223344) }\n";

std::string StatusField(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return line;
  return {};
}

long KiB(const std::string& line) {
  const size_t digit = line.find_first_of("0123456789");
  return digit == std::string::npos ? -1 : std::stol(line.substr(digit));
}

// The default bases and a base with the slow rule.
class MorvexLimits : public testing::Test {
 protected:
  void SetUp() override {
    const std::string program = vyrtest::MakeProgramFolder();
    vyrtest::WriteFile(program + "/bases/slow.yar", kSlowRule);
    engine = std::make_unique<EngineLibrary>(program);
    engine->Start();
    dir = vyrtest::MakeTempDir();
  }

  std::unique_ptr<EngineLibrary> engine;
  std::string dir;
};

// Once the file has been read, the rule takes about 15 s and then matches the last word; stopped
// while it runs, the call returns within a second or so (a few allowed for a busy machine) and
// reports nothing.
TEST_F(MorvexLimits, StopReachesARuleInProgress) {
  const off_t size = off_t{256} << 20;
  const std::string file = MakeSparse(dir, "zeros", size);
  {
    const int fd = open(file.c_str(), O_WRONLY);
    const uint8_t word[] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(pwrite(fd, word, sizeof word, size - 4), 4);
    close(fd);
  }
  Clock::time_point stopped{};
  int callsAfterRead = 0;
  onProcessMessages = [&] {
    // The first two may still come from the end of the read and from right before the rules.
    if (ReadThrough(file, size) && ++callsAfterRead == 3) {
      stopped = Clock::now();
      engine->stopScan();
    }
  };
  const ScanResult r = engine->Scan(file);
  const Clock::time_point returned = Clock::now();
  ASSERT_NE(stopped, Clock::time_point{}) << "the host was not let in while the rule ran";
  EXPECT_LT(returned - stopped, std::chrono::seconds(4));
  // A stopped object is not counted as examined and has no result.
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(r.filesTested, 0);
  EXPECT_EQ(r.name, "");
}

// While the rule runs, the host is let in again and again, always on the calling thread.
TEST_F(MorvexLimits, HostIsLetInWhileARuleRuns) {
  const off_t size = off_t{256} << 20;
  const std::string file = MakeSparse(dir, "zeros", size);
  const std::thread::id caller = std::this_thread::get_id();
  int callsOnOtherThreads = 0;
  int callsWhileRuleRuns = 0;
  onProcessMessages = [&] {
    if (std::this_thread::get_id() != caller) ++callsOnOtherThreads;
    if (ReadThrough(file, size) && ++callsWhileRuleRuns == 25) engine->stopScan();
  };
  const ScanResult r = engine->Scan(file);
  EXPECT_EQ(callsWhileRuleRuns, 25);
  EXPECT_EQ(callsOnOtherThreads, 0);
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
}

// A file whose rules take more than a few seconds gets a note naming the rule that cost the
// time; a quick file gets none.
TEST_F(MorvexLimits, SlowFileNamesItsCostliestRule) {
  const std::string quick = MakeSparse(dir, "quick", 4096);
  EXPECT_EQ(engine->Scan(quick).status, MORVEX_RESULT_NOTHING);
  EXPECT_TRUE(indications.empty());

  const std::string slow = MakeSparse(dir, "slow", off_t{160} << 20);
  const ScanResult r = engine->Scan(slow);
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(r.filesTested, 1);
  ASSERT_EQ(indications.size(), 1u);
  EXPECT_EQ(indications[0].object, slow);
  EXPECT_EQ(indications[0].isInfected, 0);
  EXPECT_EQ(indications[0].isSuspicious, 0);
  const std::string& note = indications[0].message;
  EXPECT_EQ(note.rfind("Slow to examine: the YARA rules took ", 0), 0u) << note;
  EXPECT_NE(note.find("the costliest on its first 1 MiB: slow.yar:Slow "), std::string::npos)
      << note;

  // The rules disabled while they were timed are all back.
  const std::string eicar = dir + "/e";
  vyrtest::WriteFile(eicar, vyrdemo::EicarTestFile());
  EXPECT_EQ(engine->Scan(eicar).status, MORVEX_RESULT_INFECTED);
}

class MorvexLargeFile : public StartedEngine {};

// A file far larger than the engine keeps in memory: the finding at its very end is the read
// path's, and the process does not grow with the file.
TEST_F(MorvexLargeFile, IsExaminedWithoutBeingHeld) {
  const off_t size = off_t{1} << 30;
  const std::string file = MakeLargeInfected(dir, size);
  // Resets the peak resident size of this process.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = KiB(StatusField("VmHWM"));
  ASSERT_GT(before, 0);
  const ScanResult r = engine->Scan(file);
  EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(r.name, "Demo.Append");
  EXPECT_EQ(r.filesTested, 1);
  const long grown = KiB(StatusField("VmHWM")) - before;
  EXPECT_LT(grown, (size >> 10) / 4) << "peak grew by " << grown << " KiB";
}

// A cure of a file above the size the engine reads whole: the copy is written from the mapping
// and examined through one of its own (what that costs in memory: bench/cure-memory.sh).
TEST_F(MorvexLargeFile, IsCuredThroughTheMapping) {
  const off_t size = off_t{128} << 20;
  const std::string file = MakeLargeInfected(dir, size);
  const ScanResult r = engine->Scan(file, MORVEX_ACTION_CURE);
  EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(r.treatResult, MORVEX_TREAT_CURED);
  EXPECT_EQ(engine->Scan(file).status, MORVEX_RESULT_NOTHING);
  EXPECT_LT(fs::file_size(file), static_cast<uintmax_t>(size));
}

// The file is cut short while the archive walk, outside libyara, reads it through the mapping:
// the lost pages read as zeros, the walk ends, and the file is an I/O error, not a crash.
TEST_F(MorvexLargeFile, ArchiveCutShortDuringTheWalkIsAnError) {
  const std::string file = dir + "/big.tar";
  vyrtest::WriteFile(file,
                     vyrtest::MakeArchive({"ustar"}, {{"big.bin", std::string(160u << 20, 'x')}}));
  bool cut = false;
  onProcessMessages = [&] {
    const std::string current = engine->currentObject;
    if (!cut && current.rfind(file + "/", 0) == 0) {
      cut = true;
      EXPECT_EQ(truncate(file.c_str(), 4096), 0);
    }
  };
  const ScanResult r = engine->Scan(file);
  ASSERT_TRUE(cut) << "the walk was not under way during a call to the host";
  EXPECT_EQ(r.status, MORVEX_RESULT_IO_ERROR);
  EXPECT_EQ(r.name, "The file was cut short while it was examined");
}

// The file is cut short while a cure copies what it keeps out of the mapping: whether the copy
// then fails to read the lost pages or reads them as zeros, it is not the host and must not
// replace what is left of the file.
TEST_F(MorvexLargeFile, ACureWhoseFileIsCutShortMeanwhileIsNotPutInPlace) {
  const std::string file = MakeLargeInfected(dir, off_t{96} << 20);
  bool cut = false;
  onProcessMessages = [&] {
    if (cut) return;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind(".morvex-cure-", 0) != 0) continue;
      cut = true;
      EXPECT_EQ(truncate(file.c_str(), 4096), 0);
    }
  };
  const ScanResult r = engine->Scan(file, MORVEX_ACTION_CURE);
  ASSERT_TRUE(cut) << "the copy was never under way during a call to the host";
  EXPECT_NE(r.treatResult, MORVEX_TREAT_CURED);
  EXPECT_EQ(fs::file_size(file), 4096u) << "the cut file was replaced by a copy of zeros";
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().rfind(".morvex-cure-", 0), std::string::npos);
}

// The file is cut short while libyara reads it through the mapping: an I/O error, not a crash.
TEST_F(MorvexLimits, FileCutShortDuringTheScanIsAnError) {
  const off_t size = off_t{128} << 20;
  const std::string file = MakeSparse(dir, "zeros", size);
  bool cut = false;
  onProcessMessages = [&] {
    if (!cut && ReadThrough(file, size)) {
      cut = true;
      EXPECT_EQ(truncate(file.c_str(), 4096), 0);
    }
  };
  const ScanResult r = engine->Scan(file);
  ASSERT_TRUE(cut);
  EXPECT_EQ(r.status, MORVEX_RESULT_IO_ERROR);
  EXPECT_EQ(r.name, "The file was cut short while it was examined");

  // The next file is examined as usual.
  onProcessMessages = nullptr;
  const std::string eicar = dir + "/e";
  vyrtest::WriteFile(eicar, vyrdemo::EicarTestFile());
  EXPECT_EQ(engine->Scan(eicar).status, MORVEX_RESULT_INFECTED);
}

}  // namespace
}  // namespace morvextest

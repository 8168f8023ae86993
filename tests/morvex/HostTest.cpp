// The engine and its host: the message pump during long calls, StopScan, files that change
// while read, the engine's lifetime.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "bases/samples/DemoSamples.h"
#include "support/TestFolders.h"
#include "tests/morvex/LargeInfected.h"
#include "tests/morvex/StartedEngine.h"

namespace morvextest {
namespace {

class MorvexHost : public StartedEngine {};

TEST_F(MorvexHost, StopScanFromTheMessagePumpEndsTheCall) {
  const std::string large = MakeLargeInfected(dir, off_t{200} << 20);
  int calls = 0;
  onProcessMessages = [&] {
    ++calls;
    engine->stopScan();
  };
  const ScanResult stopped = engine->Scan(large, MORVEX_ACTION_DELETE);
  EXPECT_EQ(calls, 1) << "the call returns at its next check";
  EXPECT_EQ(stopped.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(stopped.name, "");
  EXPECT_EQ(stopped.filesTested, 0);
  EXPECT_EQ(stopped.treatResult, MORVEX_TREAT_NONE);

  // The next call starts with the stop cleared, and reads the file to its end.
  onProcessMessages = nullptr;
  const ScanResult full = engine->Scan(large);
  EXPECT_EQ(full.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(full.name, "Demo.Append");
  EXPECT_EQ(full.filesTested, 1);
}

// The pump runs at least every 50 ms of the engine's own work. Measured in this thread's CPU
// time, so a busy machine that preempts the test does not count against the engine.
// How long each stretch between calls takes is measured by the benchmarks (longest hold);
// here: a long read is broken up by the message pump.
TEST_F(MorvexHost, MessagePumpRunsOftenDuringALongRead) {
  const std::string large = MakeLargeInfected(dir, off_t{1} << 30);
  int calls = 0;
  onProcessMessages = [&] {
    if (++calls == 8) engine->stopScan();
  };
  const ScanResult r = engine->Scan(large);
  ASSERT_EQ(calls, 8) << "the read of the whole file was not broken up";
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
}

TEST_F(MorvexHost, CurrentObjectNamesTheFileDuringTheCall) {
  const std::string large = MakeLargeInfected(dir, off_t{64} << 20);
  std::string seen;
  onProcessMessages = [&] {
    if (seen.empty()) seen = engine->currentObject;
  };
  engine->Scan(large);
  EXPECT_EQ(seen, large);
}

TEST_F(MorvexHost, FileThatShrinksOrGrowsWhileReadIsHandled) {
  // Cut short while it is read, to nothing, to a little or to much of it: what was examined is
  // not the file, and the call says so rather than pass it as clean.
  for (const off_t left : {off_t{0}, off_t{4096}, off_t{100} << 20}) {
    SCOPED_TRACE(left);
    const std::string large = MakeLargeInfected(dir, off_t{256} << 20);
    bool cut = false;
    onProcessMessages = [&] {
      if (!cut) cut = truncate(large.c_str(), left) == 0;
    };
    const ScanResult shrunk = engine->Scan(large);
    EXPECT_TRUE(cut);
    EXPECT_EQ(shrunk.status, MORVEX_RESULT_IO_ERROR);
    EXPECT_EQ(shrunk.name, "The file was cut short while it was examined");
  }

  // Large enough that the read surely spans several calls to the host, however fast it goes.
  const std::string growing = MakeLargeInfected(dir, off_t{256} << 20);
  const std::string addition(3u << 20, 'g');
  bool grown = false;
  onProcessMessages = [&] {
    if (grown) return;
    grown = true;
    const int fd = open(growing.c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(write(fd, addition.data(), addition.size()), static_cast<ssize_t>(addition.size()));
    close(fd);
  };
  const ScanResult grew = engine->Scan(growing);
  EXPECT_TRUE(grown);
  // The body is no longer at the end of what was read.
  EXPECT_EQ(grew.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(grew.filesTested, 1);
}

TEST_F(MorvexHost, DestroyKeepsTheRules) {
  const std::string eicar = dir + "/e";
  vyrtest::WriteFile(eicar, vyrdemo::EicarTestFile());
  engine->destroy();
  EXPECT_EQ(engine->Scan(eicar).status, MORVEX_RESULT_INFECTED);
}

TEST_F(MorvexHost, CallsAfterUnloadDoNothing) {
  const std::string eicar = dir + "/e";
  vyrtest::WriteFile(eicar, vyrdemo::EicarTestFile());
  engine->unloadEngine();
  const ScanResult r = engine->Scan(eicar, MORVEX_ACTION_DELETE);
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.filesTested, 0);
  EXPECT_EQ(vyrtest::ReadFile(eicar), vyrdemo::EicarTestFile());
  engine->stopScan();
  engine->destroy();
  engine->unloadEngine();

  // A host may start the engine again.
  engine->Start();
  EXPECT_EQ(engine->virusesKnown, 3);
  EXPECT_EQ(engine->Scan(eicar).status, MORVEX_RESULT_INFECTED);
}

}  // namespace
}  // namespace morvextest

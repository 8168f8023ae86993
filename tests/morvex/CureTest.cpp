// Cure and delete through the C interface.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "bases/samples/DemoSamples.h"
#include "support/TestFolders.h"
#include "tests/morvex/StartedEngine.h"

namespace fs = std::filesystem;

namespace morvextest {
namespace {

class MorvexCure : public StartedEngine {
 protected:
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
};

TEST_F(MorvexCure, CuringRestoresTheHostByteForByte) {
  const std::string host = vyrdemo::DemoHost();
  std::string lookalike = vyrdemo::InfectAppended(host);
  lookalike[host.size() + 16] ^= 1;
  const struct {
    const char* name;
    std::string infected;
    std::string restored;
    const char* virus;
  } cases[] = {
      {"appended", vyrdemo::InfectAppended(host), host, "Demo.Append"},
      {"prepended", vyrdemo::InfectPrepended(host), host, "Demo.Prepend"},
      {"infected twice by one family", vyrdemo::InfectAppended(vyrdemo::InfectAppended(host)), host,
       "Demo.Append"},
      {"infected by both families", vyrdemo::InfectPrepended(vyrdemo::InfectAppended(host)), host,
       "Demo.Prepend"},
      {"empty host", vyrdemo::InfectPrepended(""), "", "Demo.Prepend"},
      // A host that itself ends in a body with a wrong length field is not cut any further.
      {"host ending like a body", vyrdemo::InfectAppended(lookalike), lookalike, "Demo.Append"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put("victim", c.infected);
    ASSERT_EQ(chmod(path.c_str(), 0751), 0);
    const ScanResult r = engine->Scan(path, MORVEX_ACTION_CURE);
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.name, c.virus);
    EXPECT_EQ(r.cureCode, MORVEX_CURE_CURABLE);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_CURED);
    EXPECT_EQ(vyrtest::ReadFile(path), c.restored);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(FilesInDir(), 1u) << "no temporary file left behind";
    EXPECT_EQ(engine->Scan(path).status, MORVEX_RESULT_NOTHING);
  }
}

TEST_F(MorvexCure, WhatCannotBeCuredStaysAsItWas) {
  const std::string eicar = vyrdemo::EicarTestFile();
  const struct {
    const char* name;
    std::string bytes;
    uint8_t cureCode;
  } cases[] = {
      {"the test file", eicar, MORVEX_CURE_NOT_CURABLE},
      // The body comes off, but what is left is still a virus without a cure.
      {"test file under a curable body", vyrdemo::InfectPrepended(eicar), MORVEX_CURE_CURABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put("victim", c.bytes);
    const ScanResult r = engine->Scan(path, MORVEX_ACTION_CURE);
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.cureCode, c.cureCode);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_NONE);
    EXPECT_EQ(vyrtest::ReadFile(path), c.bytes);
    EXPECT_EQ(FilesInDir(), 1u);
  }
}

// StopScan may reach a cure at any of its steps: the file is then either cured and reported so,
// or left exactly as it was; never changed and reported not cured.
TEST_F(MorvexCure, AStoppedCureIsAllOrNothing) {
  std::mt19937 random(7);
  std::string host(16 << 20, '\0');
  for (char& c : host) c = static_cast<char>(random());
  const std::string infected = vyrdemo::InfectAppended(host);
  int stopAt = 1;
  for (bool stopped = true; stopped; ++stopAt) {
    SCOPED_TRACE("stopped at the host's call " + std::to_string(stopAt));
    const std::string path = Put("victim", infected);
    int calls = 0;
    onProcessMessages = [&] {
      // Every step of the engine that can let the host in does.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      if (++calls == stopAt) engine->stopScan();
    };
    const ScanResult r = engine->Scan(path, MORVEX_ACTION_CURE);
    onProcessMessages = nullptr;
    stopped = calls >= stopAt;
    const std::string now = vyrtest::ReadFile(path);
    if (r.treatResult == MORVEX_TREAT_CURED) {
      EXPECT_TRUE(now == host);
    } else {
      EXPECT_TRUE(now == infected) << "changed, but not reported cured";
    }
    EXPECT_EQ(FilesInDir(), 1u);
    ASSERT_FALSE(HasFailure());
  }
  EXPECT_GT(stopAt, 4) << "the cure let the host in at too few steps to test";
}

// A process that holds an exclusive flock on a file until it is killed, as a cure holds one on
// the temporary it is writing.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
      (void)!write(ready[1], &ok, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = '0';
    locked_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
  }
  ~LockHolder() { Kill(); }
  bool locked() const { return locked_; }
  // The way a cure dies: SIGKILL, the kernel drops the lock.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST_F(MorvexCure, ACureRemovesOnlyLeftoversOfKilledCuresInItsFolder) {
  const std::string host = vyrdemo::DemoHost();
  const std::string elsewhere = vyrtest::MakeTempDir();
  const std::string victimOfLink = elsewhere + "/precious";
  vyrtest::WriteFile(victimOfLink, "precious");
  const std::string copy(34 << 10, 'c');

  const std::string leftover = Put(".morvex-cure-Ab3xY9", copy);
  const std::string alsoLeftover = Put(".morvex-cure-000000", "");
  const std::string busy = Put(".morvex-cure-Busy42", copy);
  // Names and kinds of file that only look like a leftover.
  std::set<std::string> kept = {
      Put(".morvex-cure-Ab3xY", copy),     // five random characters
      Put(".morvex-cure-Ab3xY90", copy),   // seven
      Put(".morvex-cure-Ab3x.9", copy),    // not a letter or digit
      Put(".morvex-cura-Ab3xY9", copy),    // another prefix
      Put("morvex-cure-Ab3xY9", copy),     // no dot
      Put("x.morvex-cure-Ab3xY9", copy),
      Put(".morvex-cure-Other7", copy),    // another user's
      dir + "/.morvex-cure-Folder",
      dir + "/.morvex-cure-Link12",        // a link to a file elsewhere
      dir + "/.morvex-cure-Fifo12",
      dir + "/.morvex-cure-Hard12",        // a second name of the file below
      Put("hardlinked", copy),
      busy,
  };
  ASSERT_EQ(chown((dir + "/.morvex-cure-Other7").c_str(), 65534, 65534), 0);
  ASSERT_EQ(mkdir((dir + "/.morvex-cure-Folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink(victimOfLink.c_str(), (dir + "/.morvex-cure-Link12").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/.morvex-cure-Fifo12").c_str(), 0600), 0);
  ASSERT_EQ(link((dir + "/hardlinked").c_str(), (dir + "/.morvex-cure-Hard12").c_str()), 0);
  LockHolder runningCure(busy);
  ASSERT_TRUE(runningCure.locked());

  const std::string victim = Put("victim", vyrdemo::InfectAppended(host));
  EXPECT_EQ(engine->Scan(victim, MORVEX_ACTION_CURE).treatResult, MORVEX_TREAT_CURED);
  EXPECT_EQ(vyrtest::ReadFile(victim), host);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(alsoLeftover));
  kept.insert(victim);
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(dir)) present.insert(entry.path().string());
  EXPECT_EQ(present, kept);
  EXPECT_EQ(vyrtest::ReadFile(victimOfLink), "precious");
  EXPECT_EQ(vyrtest::ReadFile(busy), copy) << "a cure still writing keeps its copy";

  // Once that cure is killed, its copy is a leftover like any other.
  runningCure.Kill();
  const std::string second = Put("second", vyrdemo::InfectPrepended(host));
  EXPECT_EQ(engine->Scan(second, MORVEX_ACTION_CURE).treatResult, MORVEX_TREAT_CURED);
  EXPECT_FALSE(fs::exists(busy));
  EXPECT_TRUE(fs::exists(dir + "/.morvex-cure-Other7"));
  EXPECT_TRUE(fs::is_symlink(dir + "/.morvex-cure-Link12"));
}

TEST_F(MorvexCure, DeleteRemovesInfectedFilesOnly) {
  const std::string host = vyrdemo::DemoHost();
  for (const std::string& bytes : {vyrdemo::EicarTestFile(), vyrdemo::InfectAppended(host),
                                   vyrdemo::InfectPrepended(host)}) {
    const std::string path = Put("victim", bytes);
    const ScanResult r = engine->Scan(path, MORVEX_ACTION_DELETE);
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_DELETED);
    EXPECT_FALSE(fs::exists(path));
  }
  const std::string clean = Put("clean", host);
  for (uint8_t action : {MORVEX_ACTION_DELETE, MORVEX_ACTION_CURE}) {
    const ScanResult r = engine->Scan(clean, action);
    EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_NONE);
    EXPECT_EQ(vyrtest::ReadFile(clean), host);
  }
}

}  // namespace
}  // namespace morvextest

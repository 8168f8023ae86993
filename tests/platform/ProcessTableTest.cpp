#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ProcessTable.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// A copy of /bin/sleep under a name no other process has, started in a process group of its
// own; killed and reaped at the end of the test.
class Victim {
 public:
  Victim() {
    path_ = vyrtest::MakeTempDir() + "/vyrvictim" + std::to_string(QRandomGenerator::global()->generate64());
    fs::copy_file("/bin/sleep", path_);
    fs::permissions(path_, fs::perms::owner_all);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    char* argv[] = {path_.data(), const_cast<char*>("300"), nullptr};
    char* envp[] = {nullptr};
    if (posix_spawn(&pid_, path_.c_str(), nullptr, &attr, argv, envp) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
  }
  ~Victim() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  const std::string& Path() const { return path_; }
  bool Alive() const { return !reaped_ && waitpid(pid_, nullptr, WNOHANG) == 0; }
  // The signal that ended it, 0 when it did not end by a signal.
  int Reap() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

const ProcessInfo* Find(const std::vector<ProcessInfo>& list, qint64 pid) {
  for (const ProcessInfo& p : list)
    if (p.pid == pid) return &p;
  return nullptr;
}

// The start time a snapshot lists for the process; 0 when it is not listed.
quint64 ListedStart(const ProcessTable& table, pid_t pid) {
  const auto snapshot = table.Snapshot();
  const ProcessInfo* p = snapshot ? Find(*snapshot, pid) : nullptr;
  return p ? p->startTime : 0;
}

}  // namespace

TEST(SystemProcessTable, ShowsAStartedProgramByItsFileAndTerminatesIt) {
  Victim victim;
  ASSERT_GT(victim.Pid(), 0);
  struct stat file {};
  ASSERT_EQ(stat(victim.Path().c_str(), &file), 0);
  SystemProcessTable table;

  // posix_spawn returns once the child exists; its exec may still be under way.
  const ProcessInfo* seen = nullptr;
  std::optional<std::vector<ProcessInfo>> snapshot;
  for (int i = 0; i < 100 && !(seen && seen->exePath == QByteArray::fromStdString(victim.Path())); ++i) {
    if (i) usleep(20000);
    snapshot = table.Snapshot();
    ASSERT_TRUE(snapshot.has_value());
    seen = Find(*snapshot, victim.Pid());
  }
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->exePath, QByteArray::fromStdString(victim.Path()));
  EXPECT_TRUE(seen->exeKnown);
  EXPECT_EQ(seen->exeDevice, file.st_dev);
  EXPECT_EQ(seen->exeInode, file.st_ino);
  EXPECT_GE(seen->threads, 1);
  EXPECT_GT(seen->startTime, 0u);
  EXPECT_TRUE(std::is_sorted(snapshot->begin(), snapshot->end(),
                             [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; }));
  const ProcessInfo* self = Find(*snapshot, getpid());
  ASSERT_NE(self, nullptr);
  EXPECT_LE(self->startTime, seen->startTime);

  // A deleted program file still names the process through its inode.
  fs::remove(victim.Path());
  const auto after = table.Snapshot();
  ASSERT_TRUE(after.has_value());
  const ProcessInfo* deleted = Find(*after, victim.Pid());
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->exePath, QByteArray::fromStdString(victim.Path() + " (deleted)"));
  EXPECT_TRUE(deleted->exeKnown);
  EXPECT_EQ(deleted->exeInode, file.st_ino);
  EXPECT_EQ(deleted->startTime, seen->startTime);

  EXPECT_TRUE(table.Terminate(victim.Pid(), seen->startTime));
  EXPECT_EQ(victim.Reap(), SIGKILL);
  EXPECT_FALSE(table.Terminate(victim.Pid(), seen->startTime)) << "gone";
}

// The listed process ended and its id went to another one between the snapshot and the
// command: the entry's start time is not that of the process now holding the id, which is left
// alone. (The id is taken over here by keeping it and changing the start time listed.)
TEST(SystemProcessTable, NeverTerminatesAProcessThatTookOverTheIdOfOneListed) {
  Victim victim;
  ASSERT_GT(victim.Pid(), 0);
  SystemProcessTable table;
  const quint64 start = ListedStart(table, victim.Pid());
  ASSERT_GT(start, 0u);
  for (const quint64 listed : {start - 1, start + 1, quint64(0)}) {
    SCOPED_TRACE(listed);
    EXPECT_FALSE(table.Terminate(victim.Pid(), listed));
    EXPECT_TRUE(victim.Alive());
  }
  EXPECT_TRUE(table.Terminate(victim.Pid(), start));
  EXPECT_EQ(victim.Reap(), SIGKILL);
}

TEST(SystemProcessTable, TerminatesOneExistingProcessOrNothing) {
  Victim victim;
  ASSERT_GT(victim.Pid(), 0);
  SystemProcessTable table;
  const quint64 start = ListedStart(table, victim.Pid());
  ASSERT_GT(start, 0u);
  std::string pidMax = vyrtest::ReadFile("/proc/sys/kernel/pid_max");
  // Ids that kill(2) would take for a process group, or that only a cut to 32 bits turns into
  // the victim's id, must not reach it.
  const qint64 ids[] = {-victim.Pid(), (qint64(1) << 32) + victim.Pid(), std::stoll(pidMax) + 1};
  for (qint64 id : ids) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(table.Terminate(id, start));
    EXPECT_TRUE(victim.Alive());
  }

  // Another user's process: not permitted.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    _exit(table.Terminate(victim.Pid(), start) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(victim.Alive());
}

// A /proc of fixture files.
class ProcessTableOnFixtures : public ::testing::Test {
 protected:
  void SetUp() override { root_ = vyrtest::MakeTempDir(); }

  struct Stat {
    qint64 pid;
    std::string comm = "prog";
    char state = 'S';
    unsigned long flags = 0x400100;
    int nice = 0;
    int threads = 1;
    int policy = 0;
  };
  void Add(const Stat& s) {
    std::vector<std::string> fields(52, "0");
    fields[0] = std::to_string(s.pid);
    fields[1] = "(" + s.comm + ")";
    fields[2] = std::string(1, s.state);
    fields[8] = std::to_string(s.flags);
    fields[17] = "20";
    fields[18] = std::to_string(s.nice);
    fields[19] = std::to_string(s.threads);
    fields[21] = std::to_string(1000 + s.pid);
    fields[40] = std::to_string(s.policy);
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : " ") + f;
    WriteStat(s.pid, line + "\n");
  }
  std::string Dir(qint64 pid) {
    const std::string dir = root_ + "/" + std::to_string(pid);
    fs::create_directories(dir);
    return dir;
  }
  void WriteStat(qint64 pid, const std::string& text) { vyrtest::WriteFile(Dir(pid) + "/stat", text); }

  std::string root_;
};

TEST_F(ProcessTableOnFixtures, LeavesOutKernelThreadsZombiesAndVanishedProcessesAndRanksPriorities) {
  struct Row {
    Stat stat;
    int priority;  // -1: left out
  } rows[] = {
      {{.pid = 1}, 8},
      {{.pid = 2, .flags = 0x208040}, -1},  // kernel thread
      {{.pid = 3, .state = 'Z'}, -1},
      {{.pid = 4, .state = 'X'}, -1},
      {{.pid = 5, .policy = 1}, 24},  // SCHED_FIFO
      {{.pid = 6, .nice = -5, .policy = 2}, 24},  // SCHED_RR
      {{.pid = 7, .nice = 19}, 4},
      {{.pid = 8, .nice = 15}, 4},
      {{.pid = 9, .nice = 14}, 6},
      {{.pid = 10, .nice = 1}, 6},
      {{.pid = 11, .nice = -1}, 10},
      {{.pid = 12, .nice = -9}, 10},
      {{.pid = 13, .nice = -10}, 13},
      {{.pid = 14, .nice = -20}, 13},
      {{.pid = 15, .comm = "a) 9 Z (b", .threads = 7}, 8},  // the name is no field
      {{.pid = 16, .policy = 5}, 4},  // SCHED_IDLE
      {{.pid = 17, .nice = 3, .policy = 3}, 6},  // SCHED_BATCH goes by nice
      {{.pid = 200}, 8},
  };
  for (const Row& r : rows) Add(r.stat);
  Dir(100);                         // vanished: no stat
  WriteStat(20, "20 (cut off");     // unreadable
  WriteStat(21, "21 (x) S 1 2 3");  // too short
  fs::create_directories(root_ + "/sys");
  fs::create_directory_symlink(root_ + "/1", root_ + "/self");
  const std::string program = root_ + "/program";
  vyrtest::WriteFile(program, "");
  fs::create_symlink(program, root_ + "/1/exe");
  fs::create_symlink("/no/such/file (deleted)", root_ + "/5/exe");

  const auto snapshot = SystemProcessTable(QByteArray::fromStdString(root_)).Snapshot();
  ASSERT_TRUE(snapshot.has_value());
  std::vector<qint64> pids, expectedPids;
  for (const ProcessInfo& p : *snapshot) pids.push_back(p.pid);
  for (const Row& r : rows) {
    if (r.priority >= 0) expectedPids.push_back(r.stat.pid);
  }
  EXPECT_EQ(pids, expectedPids);
  for (const Row& r : rows) {
    const ProcessInfo* p = Find(*snapshot, r.stat.pid);
    if (!p) continue;
    SCOPED_TRACE(r.stat.pid);
    EXPECT_EQ(p->basePriority, r.priority);
    EXPECT_EQ(p->threads, r.stat.threads);
    EXPECT_EQ(p->startTime, quint64(1000 + r.stat.pid));
  }

  struct stat file {};
  ASSERT_EQ(stat(program.c_str(), &file), 0);
  const ProcessInfo* one = Find(*snapshot, 1);
  EXPECT_EQ(one->exePath, QByteArray::fromStdString(program));
  EXPECT_TRUE(one->exeKnown);
  EXPECT_EQ(one->exeInode, file.st_ino);
  EXPECT_EQ(one->exeDevice, file.st_dev);
  const ProcessInfo* five = Find(*snapshot, 5);
  EXPECT_EQ(five->exePath, "/no/such/file (deleted)");
  EXPECT_FALSE(five->exeKnown);
  const ProcessInfo* seven = Find(*snapshot, 7);
  EXPECT_TRUE(seven->exePath.isEmpty());
  EXPECT_FALSE(seven->exeKnown);
}

TEST_F(ProcessTableOnFixtures, NothingWhenTheFolderCannotBeRead) {
  EXPECT_FALSE(SystemProcessTable(QByteArray::fromStdString(root_ + "/missing")).Snapshot().has_value());
  const auto empty = SystemProcessTable(QByteArray::fromStdString(root_)).Snapshot();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// Another user's process: its exe link cannot be read, its stat and cmdline can.
TEST_F(ProcessTableOnFixtures, WithoutTheExeLinkTheCommandNameAndTheCommandLineWordRemain) {
  struct Case {
    qint64 pid;
    std::string comm;
    std::string cmdline;  // "-": no cmdline file
    const char* word;
  } cases[] = {
      {30, "prog", std::string("/usr/bin/prog\0--flag\0", 21), "/usr/bin/prog"},
      {31, "sshd", std::string("sshd: alice [priv]\0\0\0", 21), "sshd:"},
      {32, "a) 9 Z (b", "-", ""},  // the name is taken up to the last parenthesis
      {33, "kworker-like", "", ""},
      {34, "gnome-session-b", std::string("/usr/libexec/gnome-session-binary\0", 34),
       "/usr/libexec/gnome-session-binary"},
  };
  for (const Case& c : cases) {
    Add({.pid = c.pid, .comm = c.comm});
    if (c.cmdline != "-") vyrtest::WriteFile(Dir(c.pid) + "/cmdline", c.cmdline);
  }
  const auto snapshot = SystemProcessTable(QByteArray::fromStdString(root_)).Snapshot();
  ASSERT_TRUE(snapshot.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pid);
    const ProcessInfo* p = Find(*snapshot, c.pid);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->exePath.isEmpty());
    EXPECT_EQ(p->commandName, QByteArray::fromStdString(c.comm));
    EXPECT_EQ(p->commandWord, QByteArray(c.word));
  }
}

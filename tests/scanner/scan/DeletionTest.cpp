/*
 * Tests Deletion, which ends the processes running an infected file and then removes the file, or
 * puts the removal off until restart. The rig uses a fake process table, a registry kept under a
 * temporary folder, a stepping clock and a removal hook that can be told to refuse. Processes are
 * matched by the device and inode of their executable, so a program of the same name in another
 * folder is left alone. A refused removal becomes one RunOnce value per file and sets
 * RebootNeeded. The last test does the same over the real process table, with two running copies
 * of sleep.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <filesystem>

#include "platform/Registry.h"
#include "scanner/ScanFakes.h"
#include "scanner/scan/Deletion.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {
// Builds a table entry in which pid runs file, with device and inode taken from stat so that
// matching goes by the file's identity; if stat fails, both stay zero.
ProcessInfo Running(qint64 pid, const std::string& file) {
  struct stat st {};
  stat(file.c_str(), &st);
  ProcessInfo p;
  p.pid = pid;
  p.exePath = QByteArray::fromStdString(file);
  p.exeKnown = true;
  p.exeDevice = st.st_dev;
  p.exeInode = st.st_ino;
  p.startTime = 1000 + static_cast<quint64>(pid);  // the table ends only the process listed
  return p;
}

struct DeletionRig {
  ListedProcesses processes;
  IniRegistry registry{QByteArray::fromStdString(vyrtest::MakeTempDir())};
  ScanState state;
  UserFormats formats{QLocale::c()};
  SteppingClock clock;
  bool refuse = false;
  // The hook stands in for the real removal: with refuse set it fails with EACCES, as a permission
  // error would, and otherwise it unlinks the path and reports whether that worked.
  Deletion deletion{processes, registry, state, formats, clock,
                    [this](const QByteArray& path, const posix::ExaminedFile&, int& error) {
                      if (refuse) {
                        error = EACCES;
                        return false;
                      }
                      return ::unlink(path.constData()) == 0;
                    }};
};
}  // namespace

TEST(Deletion, EndsOnlyProcessesRunningThatVeryFile) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string infected = dir + "/bash";
  const std::string sameName = vyrtest::MakeTempDir() + "/bash";
  vyrtest::WriteFile(infected, "x");
  vyrtest::WriteFile(sameName, "x");
  DeletionRig rig;
  // The test's own pid is listed as running the infected file, and 101 runs a file of the same
  // name in another folder; neither may appear among the terminated.
  rig.processes.processes = {Running(getpid(), infected), Running(101, sameName),
                             Running(102, infected), Running(103, infected)};
  EXPECT_EQ(rig.deletion.TerminateByExeName(QByteArray::fromStdString(infected)), 2);
  EXPECT_EQ(rig.processes.terminated, (QList<qint64>{102}));

  rig.processes.processes = {Running(101, sameName), Running(104, infected)};
  rig.processes.terminated.clear();
  EXPECT_EQ(rig.deletion.TerminateByExeName(QByteArray::fromStdString(infected)), 1);
  EXPECT_EQ(rig.processes.terminated, (QList<qint64>{104}));

  rig.processes.processes = {Running(105, infected)};
  // A process that the table refuses to end is not counted, so the result is 0.
  rig.processes.refuse = {105};
  EXPECT_EQ(rig.deletion.TerminateByExeName(QByteArray::fromStdString(infected)), 0);
}

TEST(Deletion, ARefusedDeletionIsPutOffAndNoneReplacesAnother) {
  const std::string dir = vyrtest::MakeTempDir();
  DeletionRig rig;
  // The name holds shell metacharacters and quotes; since it is deleted at once, it never has to
  // be written into a command.
  const QByteArray kept = QByteArray::fromStdString(dir + "/kept $x;& 'q'.exe");
  vyrtest::WriteFile(kept.toStdString(), "x");
  EXPECT_EQ(rig.deletion.DeleteNowOrAtRestart(kept), Deletion::Outcome::Deleted);
  EXPECT_FALSE(fs::exists(kept.toStdString()));
  EXPECT_FALSE(rig.state.RebootNeeded);

  rig.refuse = true;
  const QByteArray first = QByteArray::fromStdString(dir + "/first.exe");
  // A newline and a byte that is not valid UTF-8: the RunOnce value must still hold exactly these
  // path bytes.
  const QByteArray second = QByteArray::fromStdString(dir + "/second\n\xff.exe");
  vyrtest::WriteFile(first.toStdString(), "x");
  vyrtest::WriteFile(second.toStdString(), "x");
  EXPECT_EQ(rig.deletion.DeleteNowOrAtRestart(first), Deletion::Outcome::PutOff);
  EXPECT_EQ(rig.deletion.DeleteNowOrAtRestart(second), Deletion::Outcome::PutOff);
  EXPECT_TRUE(rig.state.RebootNeeded);
  QList<QByteArray> pending;
  for (const QString& name : rig.registry.ValueNames(RegistryRoot::LocalMachine, RegistryKeys::RunOnce))
    pending.append(*rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, name));
  // The value names are read back in no promised order, so they are sorted first; two put-off
  // deletions must leave two values, with neither replacing the other.
  std::sort(pending.begin(), pending.end());
  EXPECT_EQ(pending, (QList<QByteArray>{"command /c del " + first, "command /c del " + second}));
}

TEST(Deletion, AProgramOfTheSameNameFromAnotherFolderSurvives) {
  // The pid in the name keeps test runs from sharing a name, and both copies carry that one name,
  // so any match by name alone would end both.
  const std::string name = "vyrvictim" + std::to_string(getpid());
  const std::string infected = vyrtest::MakeTempDir() + "/" + name;
  const std::string innocent = vyrtest::MakeTempDir() + "/" + name;
  fs::copy_file("/bin/sleep", infected);
  fs::copy_file("/bin/sleep", innocent);
  QProcess a, b;
  a.start(QString::fromStdString(infected), {QStringLiteral("60")});
  b.start(QString::fromStdString(innocent), {QStringLiteral("60")});
  ASSERT_TRUE(a.waitForStarted());
  ASSERT_TRUE(b.waitForStarted());

  SystemProcessTable processes;
  IniRegistry registry{QByteArray::fromStdString(vyrtest::MakeTempDir())};
  ScanState state;
  UserFormats formats;
  SystemClock clock;
  // The real process table and system clock are used here, so the actual processes are looked up
  // and ended.
  Deletion deletion(processes, registry, state, formats, clock);
  EXPECT_EQ(deletion.DeleteNowOrAtRestart(QByteArray::fromStdString(infected)),
            Deletion::Outcome::Deleted);
  // The process running the infected copy must end within 5 s and its file must be gone, while the
  // copy of the same name in the other folder keeps running.
  EXPECT_TRUE(a.waitForFinished(5000));
  EXPECT_FALSE(fs::exists(infected));
  EXPECT_EQ(b.state(), QProcess::Running);
  b.kill();
  b.waitForFinished();
}

/*
 * Tests the single-instance guard and the runtime folder that holds its files. Acquire succeeds
 * for the first SingleInstance under a name and fails for a second, and the first copy then emits
 * ActivationRequested. RuntimeFolder::Location picks the folder from XDG_RUNTIME_DIR or falls back
 * to a per-user folder under /tmp. RuntimeFolder::Check decides whether a given path may be used
 * for a given user id. The tests change XDG_RUNTIME_DIR, the umask and folder ownership, and set
 * the environment and umask back before they end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "platform/RuntimeFolder.h"
#include "platform/SingleInstance.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {
// A user id other than the test's own, used to give folders a foreign owner; the expected problem
// texts quote it as 65534.
constexpr uid_t kOtherUser = 65534;

// Reads the permission bits of the path itself, with setuid, setgid and sticky, without following
// a symbolic link; 0 means lstat failed, so a missing path reads as mode 0. A folder chmod'ed to
// 01777 gives 01777.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
}  // namespace

TEST(SingleInstance, SecondCopyAsksTheFirstToComeForward) {
  SingleInstance first(QStringLiteral("vyrtest"));
  ASSERT_TRUE(first.Acquire());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);

  SingleInstance second(QStringLiteral("vyrtest"));
  // The second copy is refused; wait then spins the event loop until the first copy's signal
  // arrives or 5000 ms pass.
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(activated.wait(5000));

  // The runtime folder is private to the user.
  EXPECT_EQ(ModeOf(RuntimeFolder::Location().toStdString()), 0700u);
}

TEST(SingleInstance, ASocketLeftByAKilledCopyDoesNotBlockTheNextStart) {
  // A stale socket file with nobody listening, as a killed copy leaves it.
  ASSERT_TRUE(RuntimeFolder::Private().Usable());
  // An empty file under the socket name the guard uses for "vyrstale", with nothing listening on
  // it. Acquire must still succeed, and a second copy must then reach this one.
  const QString sock = RuntimeFolder::Location() + "/vyrstale.sock";
  QFile f(sock);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();

  SingleInstance copy(QStringLiteral("vyrstale"));
  ASSERT_TRUE(copy.Acquire());
  QSignalSpy activated(&copy, &SingleInstance::ActivationRequested);
  SingleInstance second(QStringLiteral("vyrstale"));
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(activated.wait(5000));
}

TEST(RuntimeFolder, IsTheVyrFolderOfXdgRuntimeDirOrTheUsersOwnUnderTmp) {
  // Kept so the variable can be restored at the end. Unset, empty and relative values all fall
  // back to /tmp/vyr- plus the numeric uid, e.g. /tmp/vyr-1000 for uid 1000.
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeFolder::Location().toStdString(), runtime + "/vyr");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RuntimeFolder::Location().toStdString(), "/tmp/vyr-" + std::to_string(getuid()));
  setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(RuntimeFolder::Location().toStdString(), "/tmp/vyr-" + std::to_string(getuid()));
  // A relative path would depend on where the program was started: the base directory rules
  // ignore it.
  setenv("XDG_RUNTIME_DIR", "run/user", 1);
  EXPECT_EQ(RuntimeFolder::Location().toStdString(), "/tmp/vyr-" + std::to_string(getuid()));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Only a real folder of our own with mode 0700 is used; anything another user could have made
// or could write in is refused, with the reason, and left as it was.
TEST(RuntimeFolder, IsUsedOnlyWhenItIsOursAndPrivate) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string ours = dir + "/ours";
  ASSERT_EQ(::mkdir(ours.c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::string name;
    const char* problem;  // nullptr: usable
  } cases[] = {
      {"missing: made 0700", "new", nullptr},
      {"ours, 0700", "ours", nullptr},
      {"another user's, 0777", "others", "it belongs to user 65534, not to user "},
      {"another user's, 0700", "others-private", "it belongs to user 65534"},
      {"ours, 0755", "open", "its mode is 0755, not 0700"},
      {"ours, 0777 with the sticky bit", "sticky", "its mode is 1777, not 0700"},
      {"a link to a folder of ours", "link", "it is a symbolic link"},
      {"a dangling link", "dangling", "it is a symbolic link"},
      {"a file", "file", "it is not a folder"},
      {"its parent is missing", "missing/vyr", "it cannot be created (No such file or directory)"},
  };
  // All four start as 0700 and then get their owner or mode changed, so each differs from a usable
  // folder in one way.
  for (const char* name : {"others", "others-private", "open", "sticky"})
    ASSERT_EQ(::mkdir((dir + "/" + name).c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir + "/others").c_str(), 0777), 0);
  ASSERT_EQ(::chown((dir + "/others").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown((dir + "/others-private").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod((dir + "/open").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir + "/sticky").c_str(), 01777), 0);
  fs::create_symlink(ours, dir + "/link");
  fs::create_symlink(dir + "/nowhere", dir + "/dangling");
  vyrtest::WriteFile(dir + "/file", "x");

  // With umask 022 a folder made with plain mkdir defaults would come out 0755; the "missing" case
  // still expects 0700, so Check must set the mode itself.
  const mode_t oldMask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/" + c.name;
    // Recorded so that each refused path can be shown unchanged afterwards.
    const mode_t before = ModeOf(path);
    const RuntimeFolder::Choice choice = RuntimeFolder::Check(QString::fromStdString(path), ::geteuid());
    if (!c.problem) {
      EXPECT_TRUE(choice.Usable()) << choice.problem.toStdString();
      EXPECT_EQ(choice.path.toStdString(), path);
      EXPECT_EQ(ModeOf(path), 0700u);
      continue;
    }
    EXPECT_FALSE(choice.Usable());
    EXPECT_TRUE(choice.path.isEmpty());
    // Every refusal reads "<path> cannot be used: <reason>". For a foreign 0777 folder the owner
    // is reported rather than the mode.
    EXPECT_THAT(choice.problem.toStdString(), HasSubstr(path + " cannot be used: " + c.problem));
    EXPECT_EQ(ModeOf(path), before) << "left as it was";
  }
  ::umask(oldMask);
  // Check neither creates the dangling link's target nor the missing parent.
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
  EXPECT_FALSE(fs::exists(dir + "/missing"));
}

// Another user made our runtime folder first, open to all, and planted a lock that a live
// process holds and a socket: the program says why on stderr and runs unguarded, touching
// nothing there.
TEST(SingleInstance, AFolderThatAnotherUserCanWriteInIsNotUsed) {
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  // A fresh temporary base, so the runtime folder becomes <base>/vyr and can be made in advance by
  // another owner.
  setenv("XDG_RUNTIME_DIR", vyrtest::MakeTempDir().c_str(), 1);
  const std::string folder = RuntimeFolder::Location().toStdString();
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  // Both copies must leave these lock contents, which name this machine's host, byte for byte as
  // written.
  const std::string lock = "1\nvyrtest\n" + QSysInfo::machineHostName().toStdString() + "\n";
  vyrtest::WriteFile(folder + "/vyrtest.lock", lock);
  vyrtest::WriteFile(folder + "/vyrtest.sock", "planted");

  testing::internal::CaptureStderr();
  SingleInstance first(QStringLiteral("vyrtest"));
  SingleInstance second(QStringLiteral("vyrtest"));
  // Both succeed because the guard is switched off, not because either holds the lock.
  EXPECT_TRUE(first.Acquire());
  EXPECT_TRUE(second.Acquire());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("vyrtest: the runtime folder " + folder +
                             " cannot be used: it belongs to user 65534"));
  EXPECT_THAT(err, HasSubstr("running without the single-instance guard"));

  EXPECT_EQ(vyrtest::ReadFile(folder + "/vyrtest.lock"), lock);
  EXPECT_EQ(vyrtest::ReadFile(folder + "/vyrtest.sock"), "planted");
  // The folder keeps its open 0777 mode: nothing was narrowed or removed.
  EXPECT_EQ(ModeOf(folder), 0777u);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

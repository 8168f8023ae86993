// runonce as the session starts it: the built program, run with the test's environment.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/posix/ExaminedFile.h"
#include "support/ScopedEnv.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

using vyrtest::ScopedEnv;

// exitCode keeps -1 when runonce did not finish within the wait, and is -2 when it ended
// abnormally. err holds everything it wrote to standard error.
struct Outcome {
  int exitCode = -1;
  std::string err;
};

// `prefix` runs the program under another (setpriv).
Outcome RunRunonce(const std::string& workingFolder, QStringList prefix = {}) {
  const QString program = QString::fromStdString(vyrtest::BuiltProgramFolder() + "/runonce");
  QProcess process;
  // The system environment is read when this call runs, so HOME and the XDG variables changed by a
  // test's ScopedEnv reach runonce.
  process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  process.setWorkingDirectory(QString::fromStdString(workingFolder));
  if (prefix.isEmpty()) {
    process.start(program, {});
  } else {
    // With a prefix, its first element becomes the program started and the rest come before the
    // runonce path as arguments. For example {"setpriv", "--reuid=65534"} starts setpriv with
    // "--reuid=65534 <built folder>/runonce". runonce itself gets no arguments either way.
    const QString first = prefix.takeFirst();
    process.start(first, prefix << program);
  }
  Outcome out;
  // After a 60-second timeout the default Outcome (-1, empty err) is returned and the sanitizer
  // checks below are skipped.
  if (!process.waitForFinished(60000)) return out;
  out.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  out.err = process.readAllStandardError().toStdString();
  // Every run fails its test if standard error carries an undefined-behaviour report ("runtime
  // error:") or any sanitizer report.
  EXPECT_EQ(out.err.find("runtime error:"), std::string::npos) << out.err;
  EXPECT_EQ(out.err.find("Sanitizer"), std::string::npos) << out.err;
  return out;
}

// The size is passed explicitly, so newlines, NULs and bytes such as 0xff go into the QByteArray
// as they are, with no text decoding.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Writes one value under the RunOnce key of `root`, in the registry kept for the built program
// folder. The registry file lives under XDG_CONFIG_HOME, so the ScopedEnv in force decides where
// it lands.
void Pending(RegistryRoot root, const QString& name, const std::string& data) {
  IniRegistry(Bytes(vyrtest::BuiltProgramFolder())).WriteString(root, RegistryKeys::RunOnce, name, Bytes(data));
}

// ValueNames returns the names still pending under RunOnce. An empty list means every value was
// carried out and removed.
QStringList Left(RegistryRoot root) {
  return IniRegistry(Bytes(vyrtest::BuiltProgramFolder())).ValueNames(root, RegistryKeys::RunOnce);
}

// The variable is read at call time, so values set by a ScopedEnv in the calling test are seen.
std::string Env(const char* name) { return std::getenv(name); }

// runonce keeps this autostart entry only while values remain, so it runs again at the next
// session start.
std::string Entry() { return Env("XDG_CONFIG_HOME") + "/autostart/vyr-runonce.desktop"; }

// Splits on '\n' only, and a trailing newline adds no empty element. "a\nb\n" gives {"a","b"}
// (at=0 → "a", at=2 → "b", at=4 stops). "a\n\nb" gives {"a","","b"}, "" gives {}, and a '\r' stays
// in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace

TEST(RunOnce, DeletesExactlyTheNamedPathsAndNothingElse) {
  // With XDG_STATE_HOME unset, runonce writes its log under HOME/.local/state, which the final
  // check reads.
  const ScopedEnv noState("XDG_STATE_HOME", nullptr);
  const std::string dir = vyrtest::MakeTempDir();
  const std::string home = Env("HOME");
  // Each name holds something a shell, a line-based parser or a text decoder would mishandle. Only
  // the first six are created as regular files.
  const std::vector<std::string> targets = {
      dir + "/with blanks  and\ttab.txt",
      dir + "/ leading and trailing blank ",
      dir + "/quotes \"double\" 'single'.txt",
      dir + "/semi;colon & amp $(cd;touch pwned) `cd;touch pwned` |x> y.txt",  // a shell would touch $HOME/pwned
      dir + "/new\nline\r.txt",
      dir + "/not-utf8-\xff\xfe\xc3(.txt",
      dir + "/a link",        // a symbolic link goes, its target stays
      dir + "/never existed",  // nothing to do counts as done
  };
  // Files a command line split by a shell, cut at a line end or decoded to text would hit.
  const std::vector<std::string> decoys = {
      dir + "/with", "blanks", "and", "tab.txt", dir + "/quotes", "\"double\"", dir + "/semi", "amp",
      dir + "/new", "line\r.txt",
      dir + "/not-utf8-\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd(.txt", dir + "/link target",
  };
  // i + 2 < size stops before the last two targets: "a link" is made as a symbolic link below, and
  // "never existed" is never created.
  for (std::size_t i = 0; i + 2 < targets.size(); ++i) vyrtest::WriteFile(targets[i], "x");
  vyrtest::WriteFile(dir + "/link target", "x");
  // The link's target is also a decoy, so following the link on deletion would fail the decoy
  // check.
  fs::create_symlink(dir + "/link target", targets[targets.size() - 2]);
  // Decoys without a leading slash are bare words from the split names, created inside dir.
  // runonce runs with dir as its working folder, so a split command line would resolve them there.
  for (const std::string& d : decoys) vyrtest::WriteFile(d[0] == '/' ? d : dir + "/" + d, "x");

  // Odd indices go to CurrentUser and even ones to LocalMachine, so both roots must be drained.
  // Each value name carries its index, e.g. "14:03:3". Index 3, the shell-syntax name, uses an
  // upper-case prefix, so the prefix must match whatever its letter case.
  for (std::size_t i = 0; i < targets.size(); ++i)
    Pending(i % 2 ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine, QStringLiteral("14:03:%1").arg(i),
            (i == 3 ? "COMMAND /C DEL " : "command /c del ") + targets[i]);
  // Writing the pending values must already have put the autostart entry in place.
  ASSERT_TRUE(fs::exists(Entry()));

  const Outcome run = RunRunonce(dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // symlink_status does not follow links, so a surviving "a link" counts as existing even though
  // its target stays.
  for (const std::string& t : targets) EXPECT_FALSE(fs::exists(fs::symlink_status(t))) << t;
  for (const std::string& d : decoys) EXPECT_TRUE(fs::exists(d[0] == '/' ? d : dir + "/" + d)) << d;
  EXPECT_FALSE(fs::exists(home + "/pwned"));
  EXPECT_TRUE(Left(RegistryRoot::LocalMachine).isEmpty());
  EXPECT_TRUE(Left(RegistryRoot::CurrentUser).isEmpty());
  // Once both roots are empty the autostart entry must be gone.
  EXPECT_FALSE(fs::exists(Entry())) << "nothing left to do";
  // Each deletion is in the log, one line each, whatever its path holds.
  EXPECT_EQ(Lines(vyrtest::ReadFile(home + "/.local/state/vyr/runonce.log")).size(), targets.size());
}

TEST(RunOnce, KeepsAndLogsWhatIsNotAPendingDeletion) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string state = vyrtest::MakeTempDir();
  // A state folder private to this test means the log holds only this run's lines.
  const ScopedEnv stateHome("XDG_STATE_HOME", &state);
  vyrtest::WriteFile(dir + "/done", "x");
  vyrtest::WriteFile(dir + "/relative", "x");
  fs::create_directory(dir + "/a folder");
  struct Case {
    QString name;
    std::string data;
    std::string logged;  // in the log line; "" for a value carried out
  } cases[] = {
      {QStringLiteral("shell"), "rm -rf " + dir + "\nrm -rf /",
       "value \"shell\", \"rm -rf " + dir + "\\nrm -rf /\": not a pending deletion"},
      {QStringLiteral("relative"), "command /c del relative",
       "value \"relative\", \"command /c del relative\": not an absolute path"},
      {QStringLiteral("empty"), "command /c del ", "value \"empty\", \"command /c del \": no path to delete"},
      {QStringLiteral("twice"), "command /c del  " + dir + "/done",
       "value \"twice\", \"command /c del  " + dir + "/done\": not an absolute path"},
      {QStringLiteral("folder"), "command /c del " + dir + "/a folder",
       "value \"folder\", \"command /c del " + dir + "/a folder\": cannot delete it: Is a directory"},
      {QStringLiteral("name\n\u202E"), "", "value \"name\\n\\u{202E}\", \"\": not a pending deletion"},
      {QStringLiteral("ok"), "command /c del " + dir + "/done", ""},
  };
  for (const Case& c : cases) Pending(RegistryRoot::LocalMachine, c.name, c.data);

  const Outcome run = RunRunonce(dir);
  // Exit code 1 when at least one value is kept.
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> errLines = Lines(run.err);
  const std::vector<std::string> logLines = Lines(vyrtest::ReadFile(state + "/vyr/runonce.log"));
  QStringList kept;
  // Builds the expected kept list in array order from every case with a log text, checking each
  // text against the log.
  for (const Case& c : cases) {
    if (c.logged.empty()) continue;
    kept << c.name;
    SCOPED_TRACE(c.logged);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }),
              1);
  }
  // One standard-error line per kept value; the value carried out writes nothing there.
  EXPECT_EQ(errLines.size(), kept.size()) << run.err;
  // The log holds one more line than kept, because the value carried out is logged too.
  EXPECT_EQ(logLines.size(), kept.size() + 1) << "and the one carried out";
  EXPECT_EQ(Left(RegistryRoot::LocalMachine), kept);
  EXPECT_FALSE(fs::exists(dir + "/done"));
  // "command /c del relative" must not be resolved against the working folder, where this file
  // exists.
  EXPECT_TRUE(fs::exists(dir + "/relative"));
  EXPECT_TRUE(fs::exists(dir + "/a folder"));
  EXPECT_TRUE(fs::exists(Entry())) << "kept values come round at the next session start";
}

TEST(RunOnce, ADeletionThatIsRefusedKeepsItsValue) {
  // The user's own folders, and a file of root's that the user cannot delete.
  const std::string home = vyrtest::MakeTempDir();
  const std::string config = vyrtest::MakeTempDir();
  const std::string own = vyrtest::MakeTempDir();
  const std::string roots = vyrtest::MakeTempDir();
  // Mode 755 on a folder owned by the test's user: after the switch to uid 65534 only the others
  // bits apply. Without write permission on the folder, unlinking "system file" fails with EACCES.
  fs::permissions(roots, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  vyrtest::WriteFile(roots + "/system file", "x");
  vyrtest::WriteFile(own + "/own file", "x");
  // Setting XDG_CONFIG_HOME here makes Pending below write the registry into `config`. That is why
  // the values are written before the chown loops, which then hand those files to 65534 as well.
  const ScopedEnv homeEnv("HOME", &home), configEnv("XDG_CONFIG_HOME", &config), noState("XDG_STATE_HOME", nullptr);
  Pending(RegistryRoot::LocalMachine, QStringLiteral("root's"), "command /c del " + roots + "/system file");
  Pending(RegistryRoot::CurrentUser, QStringLiteral("own"), "command /c del " + own + "/own file");
  for (const std::string& folder : {home, config, own})
    for (const auto& e : fs::recursive_directory_iterator(folder))
      ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
  for (const std::string& folder : {home, config, own}) ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);

  // setpriv runs runonce as uid and gid 65534 with no supplementary groups, from the folder it
  // owns.
  const Outcome run =
      RunRunonce(own, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(fs::exists(roots + "/system file"));
  EXPECT_FALSE(fs::exists(own + "/own file"));
  EXPECT_EQ(Left(RegistryRoot::LocalMachine), QStringList{QStringLiteral("root's")});
  EXPECT_TRUE(Left(RegistryRoot::CurrentUser).isEmpty());
  EXPECT_TRUE(fs::exists(Entry()));
  // The same message goes to standard error and to the log under the new HOME, because
  // XDG_STATE_HOME is unset.
  const std::string expected = "\"command /c del " + roots + "/system file\": cannot delete it: Permission denied";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_NE(vyrtest::ReadFile(home + "/.local/state/vyr/runonce.log").find(expected), std::string::npos);
}

// A value commented out by hand is no value: runonce leaves its file and its line alone.
TEST(RunOnce, AValueCommentedOutWithASemicolonIsNotCarriedOut) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string state = vyrtest::MakeTempDir();
  const ScopedEnv stateHome("XDG_STATE_HOME", &state);
  vyrtest::WriteFile(dir + "/victim", "x");
  vyrtest::WriteFile(dir + "/pending", "x");
  Pending(RegistryRoot::LocalMachine, QStringLiteral("12:00:01"), "command /c del " + dir + "/pending");
  const std::string file = Env("XDG_CONFIG_HOME") + "/vyr/registry.ini";
  // A line starting with ';' and ending in CRLF is appended to the registry file directly,
  // bypassing IniRegistry.
  const std::string commented = ";12:00:00=command /c del " + dir + "/victim\r\n";
  vyrtest::WriteFile(file, vyrtest::ReadFile(file) + commented);

  const Outcome run = RunRunonce(dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir + "/victim"));
  EXPECT_FALSE(fs::exists(dir + "/pending"));
  // runonce rewrites this file to drop the value it carried out, and the commented line must
  // survive byte for byte.
  EXPECT_NE(vyrtest::ReadFile(file).find(commented), std::string::npos) << vyrtest::ReadFile(file);
  const std::string log = vyrtest::ReadFile(state + "/vyr/runonce.log");
  // Exactly one log line, for "pending"; the commented value is not logged as kept.
  EXPECT_EQ(Lines(log).size(), 1u) << log;
  EXPECT_EQ(log.find("victim"), std::string::npos) << log;
}

// A deletion put off by the scanner carries the identity of the file it examined: runonce deletes
// that file only, in the folder it was found in, whatever has taken its path since. One without
// an identity is carried out only where no link leads.
TEST(RunOnce, DeletesOnlyTheFileThatWasExamined) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string state = vyrtest::MakeTempDir();
  const ScopedEnv stateHome("XDG_STATE_HOME", &state);
  // lstat does not follow links, so the stamp describes the directory entry itself.
  const auto stamp = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return posix::FileStamp::Of(st);
  };
  // What happens between recording the deletion and running runonce.
  enum class Then { Nothing, FolderSwappedForLink, FileReplaced };
  struct Case {
    const char* name;
    bool identity;
    Then then;
    bool deleted;
  } cases[] = {
      {"examined", true, Then::Nothing, true},
      {"folder-link", true, Then::FolderSwappedForLink, false},
      {"folder-link-old-value", false, Then::FolderSwappedForLink, false},
      {"replaced", true, Then::FileReplaced, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir + "/" + c.name;
    // Each case works in its own subfolder, so one case's links and files cannot touch another's.
    fs::create_directories(base + "/att/dir");
    fs::create_directories(base + "/elsewhere");
    const std::string file = base + "/att/dir/big.exe";
    vyrtest::WriteFile(file, "infected");
    vyrtest::WriteFile(base + "/elsewhere/big.exe", "someone else's");
    const QString value = QString::fromLatin1(c.name);
    if (c.identity) {
      // The identity pairs stamps of the containing folder and the file, taken before any change.
      // It is stored under PendingDeletions with the same value name as the RunOnce value.
      const posix::ExaminedFile examined{stamp(base + "/att/dir"), stamp(file)};
      IniRegistry(Bytes(vyrtest::BuiltProgramFolder()))
          .WriteString(RegistryRoot::LocalMachine, RegistryKeys::PendingDeletions, value,
                       Bytes(examined.TextAcrossRestarts()));
    }
    Pending(RegistryRoot::LocalMachine, value, "command /c del " + file);
    if (c.then == Then::FolderSwappedForLink) {
      // The examined folder is moved aside and a link to `elsewhere` takes its name, so the
      // recorded path now leads to someone else's big.exe.
      fs::rename(base + "/att/dir", base + "/att/dir.old");
      fs::create_directory_symlink(base + "/elsewhere", base + "/att/dir");
    } else if (c.then == Then::FileReplaced) {
      // Writing a new file and renaming it over the old one leaves the same path with a different
      // file, whose stamp no longer matches.
      vyrtest::WriteFile(file + ".new", "another file");
      fs::rename(file + ".new", file);
    }
  }

  const Outcome run = RunRunonce(dir);
  // Three of the four cases are kept, so the exit code is 1.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  QStringList kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir + "/" + c.name;
    EXPECT_EQ(vyrtest::ReadFile(base + "/elsewhere/big.exe"), "someone else's");
    // For the link cases this path resolves through the link to elsewhere/big.exe, which must
    // still exist.
    EXPECT_EQ(fs::exists(base + "/att/dir/big.exe"), !c.deleted);
    if (!c.deleted) kept << QString::fromLatin1(c.name);
  }
  EXPECT_EQ(Left(RegistryRoot::LocalMachine), kept);
  EXPECT_NE(run.err.find("folder-link/att/dir/big.exe\": cannot delete it: it changed since it was "
                         "examined"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("folder-link-old-value/att/dir/big.exe\": cannot delete it: it is a "
                         "symbolic link, which is not followed"),
            std::string::npos)
      << run.err;
  // The identity of a value carried out goes with it.
  EXPECT_EQ(IniRegistry(Bytes(vyrtest::BuiltProgramFolder()))
                .ValueNames(RegistryRoot::LocalMachine, RegistryKeys::PendingDeletions),
            (QStringList{QStringLiteral("folder-link"), QStringLiteral("replaced")}));
}

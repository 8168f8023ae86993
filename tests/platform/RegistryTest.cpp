/*
 * Tests IniRegistry, which keeps string values for the CurrentUser and LocalMachine roots in
 * registry.ini under XDG_CONFIG_HOME, with two exceptions. Values of the Run key are autostart
 * desktop entries. RunOnce values stay in the INI file but also keep an autostart entry that
 * starts runonce. The tests write, read, list and delete values, then inspect the files through
 * ProfileSnapshot or as plain text. The checks that no file exists yet assume each test starts
 * with an empty configuration folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// A key path relative to a root; the tests show that its leading backslash and letter case do not
// matter.
const QString kTestKey = QStringLiteral("\\Software\\Vyr\\Test");

// Builds the array from the explicit size so that embedded NUL bytes survive, as in "nul\0inside";
// building from the C string would stop at the first NUL.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Percent-encodes a value for the trace output but keeps slashes and spaces, so control bytes and
// invalid UTF-8 print readably; for example, "a\nb" shows as "a%0Ab".
std::string Shown(const QByteArray& b) { return b.toPercentEncoding("/ ").toStdString(); }

// Both helpers need XDG_CONFIG_HOME to be set, since the autostart folder and the registry file
// are both placed under it.
std::string Autostart() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart"; }

std::string RegistryFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/vyr/registry.ini"; }

// The value of a key of a desktop entry file, as written.
std::string EntryKey(const std::string& path, const std::string& key) {
  const std::string text = vyrtest::ReadFile(path);
  // Putting a newline before the key matches it only at the start of a line, so a key name ending
  // inside a longer name, such as "-enabled=", is not taken. The first line is the section header,
  // so no key is skipped.
  const std::string prefix = "\n" + key + "=";
  const std::size_t at = text.find(prefix);
  if (at == std::string::npos) return "<missing>";
  const std::size_t begin = at + prefix.size();
  // When the key is on the last line with no newline, find returns npos and the subtraction wraps
  // around, so substr takes the rest of the text. For example, in "\nType=Application", begin is 6
  // and the result is "Application".
  return text.substr(begin, text.find('\n', begin) - begin);
}

}  // namespace

TEST(IniRegistry, AnyDataRoundTripsThroughTheFile) {
  // Each value stresses a line-based INI format: blanks at both ends, quotes, '%' signs, line
  // breaks, shell characters, invalid UTF-8, an embedded NUL, a leading '=' or '[', and a length
  // beyond one profile read.
  const std::vector<std::string> values = {
      "",
      "  /tmp/blanks at both ends  ",
      "\tleading tab",
      "\"/tmp/in double quotes\"",
      "'/tmp/in single quotes'",
      "100% sure %41 %zz %",
      "line1\r\nline2\rline3\nend",
      "/tmp/a;b&c$(touch pwned)`id`|d>e",
      std::string("/tmp/not-utf8-\xff\xfe-\xc3(-\xed\xa0\x80-\xe2\x82"),
      std::string("nul\0inside", 10),
      "=starts with equals",
      "[looks like a section]",
      "/tmp/" + std::string(5000, 'x'),  // longer than a profile read may return
      "Ünïcödé /tmp/Файлы",
  };
  // The argument is the program folder; the RunOnce tests show that the runonce entry points into
  // it.
  IniRegistry registry("/opt/vyr");
  for (std::size_t i = 0; i < values.size(); ++i)
    registry.WriteString(RegistryRoot::CurrentUser, kTestKey, QString::number(i), Bytes(values[i]));
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(Shown(Bytes(values[i])));
    EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, kTestKey, QString::number(i)), Bytes(values[i]));
  }
  // Every value sits on its own line, so nothing written can add a line of its own.
  const ProfileSnapshot ini = ProfileSnapshot::Read(RegistryFile());
  // The section name is the root written out as HKEY_CURRENT_USER, followed by the key path with
  // its single leading backslash.
  EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Vyr\\Test"});
  EXPECT_EQ(ini.KeyNames("HKEY_CURRENT_USER\\Software\\Vyr\\Test").size(), values.size());
}

TEST(IniRegistry, AnyValueNameRoundTripsAndNamesIgnoreLetterCase) {
  // The names include the empty name, characters that INI syntax uses ('=', '[', ']', ';', '%'),
  // line breaks, and a time with colons like the ones the RunOnce tests use.
  const QStringList names = {QString(),
                             QStringLiteral("@"),
                             QStringLiteral("@home"),
                             QStringLiteral("  padded  "),
                             QStringLiteral("a=b"),
                             QStringLiteral("[bracketed]"),
                             QStringLiteral("x]y"),
                             QStringLiteral("100%"),
                             QStringLiteral("%40"),
                             QStringLiteral("line\nbreak\r"),
                             QStringLiteral(";semicolon"),
                             QStringLiteral("Ünïcödé"),
                             QStringLiteral("14:03:22")};
  IniRegistry registry("/opt/vyr");
  for (int i = 0; i < names.size(); ++i)
    registry.WriteString(RegistryRoot::LocalMachine, kTestKey, names[i], QByteArray::number(i));
  // The comparison is order-sensitive, so it checks both that every name is decoded exactly and
  // that names are listed in the order they were written.
  EXPECT_EQ(registry.ValueNames(RegistryRoot::LocalMachine, kTestKey), names);
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, kTestKey, names[i]), QByteArray::number(i));
    // The upper-case lookup finds the same value, so names match without regard to letter case;
    // names without letters, such as "100%", simply match again.
    EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, kTestKey, names[i].toUpper()), QByteArray::number(i));
  }

  // Overwriting in other letter case keeps one value; deleting takes that one only.
  registry.WriteString(RegistryRoot::LocalMachine, kTestKey, QStringLiteral("@HOME"), "new");
  // The write under "@HOME" replaced the old value instead of adding a second one; the later
  // listing still shows the spelling "@home" from the first write.
  EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, kTestKey, QStringLiteral("@home")), "new");
  registry.DeleteValue(RegistryRoot::LocalMachine, kTestKey, QStringLiteral("a=B"));
  registry.DeleteValue(RegistryRoot::LocalMachine, kTestKey, QString());
  // Deleting a name that was never written must neither throw nor disturb the other values.
  registry.DeleteValue(RegistryRoot::LocalMachine, kTestKey, QStringLiteral("never written"));
  QStringList left = names;
  left.removeAll(QStringLiteral("a=b"));
  left.removeAll(QString());
  EXPECT_EQ(registry.ValueNames(RegistryRoot::LocalMachine, kTestKey), left);
  // ReadString returns an optional that is empty for a missing value, so a deleted value tests
  // false rather than reading as an empty array.
  EXPECT_FALSE(registry.ReadString(RegistryRoot::LocalMachine, kTestKey, QString()));
  EXPECT_FALSE(registry.ReadString(RegistryRoot::LocalMachine, kTestKey, QStringLiteral("a=b")));
}

TEST(IniRegistry, KeyPathsIgnoreCaseAndTheLeadingBackslashButNotTheRoot) {
  IniRegistry registry("/opt/vyr");
  // A key that was never written gives no value and an empty list.
  EXPECT_FALSE(registry.ReadString(RegistryRoot::CurrentUser, kTestKey, QStringLiteral("v")));
  EXPECT_TRUE(registry.ValueNames(RegistryRoot::CurrentUser, kTestKey).isEmpty());
  EXPECT_FALSE(fs::exists(RegistryFile())) << "a read creates nothing";

  registry.WriteString(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\Vyr\\Test"), QStringLiteral("v"), "1");
  // A missing leading backslash, different letter case and a trailing backslash all name the same
  // key.
  for (const QString& path : {QStringLiteral("Software\\Vyr\\Test"), QStringLiteral("\\SOFTWARE\\vyr\\tEST"),
                              QStringLiteral("software\\VYR\\test\\")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, path, QStringLiteral("v")), "1");
  }
  // The same path under the other root, or one level deeper, is a different key.
  EXPECT_FALSE(registry.ReadString(RegistryRoot::LocalMachine, kTestKey, QStringLiteral("v")));
  EXPECT_FALSE(registry.ReadString(RegistryRoot::CurrentUser, kTestKey + "\\Sub", QStringLiteral("v")));
  registry.WriteString(RegistryRoot::CurrentUser, QStringLiteral("SOFTWARE\\VYR\\TEST"), QStringLiteral("w"), "2");
  // The second write in different case lands in the existing section, which keeps the spelling
  // from the first write.
  EXPECT_EQ(ProfileSnapshot::Read("registry.ini").SectionNames(),
            std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Vyr\\Test"});
}

TEST(IniRegistry, AFailedWriteNamesTheFileAndLeavesNothingHalfDone) {
  // The configuration folder would lie under a regular file.
  const std::string blocker = vyrtest::MakeTempDir() + "/file";
  vyrtest::WriteFile(blocker, "x");
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME pointing below a regular file, no folder the registry needs can be
  // created, so every kind of write fails.
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  // Puts the variable back whichever way the test leaves scope, so later tests find their own
  // configuration folder.
  struct Restore {
    std::string value;
    ~Restore() { setenv("XDG_CONFIG_HOME", value.c_str(), 1); }
  } restore{config};
  IniRegistry registry("/opt/vyr");
  // Each case pairs a key with the file its failed write must name: the INI file for a plain key,
  // the runonce entry for RunOnce, and a desktop entry named after the value for Run.
  struct Case {
    QString key, name;
    std::string file;
  } cases[] = {
      {kTestKey, QStringLiteral("v"), blocker + "/vyr/registry.ini"},
      {RegistryKeys::RunOnce, QStringLiteral("v"), blocker + "/autostart/vyr-runonce.desktop"},
      {RegistryKeys::Run, QStringLiteral("Scheduler"), blocker + "/autostart/Scheduler.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    try {
      registry.WriteString(RegistryRoot::LocalMachine, c.key, c.name, "/opt/vyr/scheduler");
      // This line is reached only if WriteString returned normally, which would mean it reported
      // success although no file could be made.
      ADD_FAILURE() << "no error";
    } catch (const ProfileWriteError& e) {
      EXPECT_EQ(e.Path(), c.file);
      // The message must also contain the path, so that the error can be read without calling
      // Path.
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
    }
    // After the failure the value reads as absent in every case, so nothing was half stored.
    EXPECT_FALSE(registry.ReadString(RegistryRoot::LocalMachine, c.key, c.name));
  }
}

TEST(IniRegistry, WritersInSeveralProcessesLoseNoValue) {
  // Three forked writers each add thirty distinct names to the same RunOnce key. Any update lost
  // between processes sharing the file would show up as fewer than ninety names.
  constexpr int kWriters = 3, kValues = 30;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      // The child catches everything and leaves through _exit, which skips atexit handlers and
      // static destructors in the copied test process; the outcome travels in the exit code only.
      try {
        IniRegistry registry("/opt/vyr");
        for (int v = 0; v < kValues; ++v)
          registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce,
                               QStringLiteral("%1-%2").arg(w).arg(v), "command /c del /tmp/x");
      } catch (...) {
        rc = 1;
      }
      _exit(rc);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that threw, or ended by a signal, fails the test here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(IniRegistry("/opt/vyr").ValueNames(RegistryRoot::LocalMachine, RegistryKeys::RunOnce).size(),
            kWriters * kValues);
}

// ---- the Run key: autostart entries ----

TEST(IniRegistryRun, AValueIsAnAutostartEntryWhoseExecIsQuotedByTheDesktopEntryRules) {
  // Program paths that exist, so each is taken whole; the last has arguments.
  const std::string temp = vyrtest::MakeTempDir();
  // The folder name holds a double quote, a dollar sign and spaces, and each of these needs
  // escaping inside a quoted Exec argument.
  const std::string folder = temp + "/My \"Odd\" $HOME Programs";
  fs::create_directory(folder);
  // Each case pairs a value with the Exec line it must produce. For the existing file, '"' and '$'
  // each get a backslash, and that backslash is itself doubled by the desktop file's string
  // escaping, so '"' appears as \\". A plain path stays bare. A ready command line keeps its
  // quoting and only has '%' doubled. In the last case one backslash becomes four, and the newline
  // becomes the two characters \n.
  struct Case {
    std::string value, exec;
  } cases[] = {
      {folder + "/scheduler", "\"" + temp + "/My \\\\\"Odd\\\\\" \\\\$HOME Programs/scheduler\""},
      {"/opt/vyr/plain", "/opt/vyr/plain"},
      {"\"/opt/my vyr/sched\" --tray 100% \"a b\"", "\"/opt/my vyr/sched\" --tray 100%% \"a b\""},
      {"/opt/vyr/back\\slash\nnewline", "\"/opt/vyr/back\\\\\\\\slash\\nnewline\""},
  };
  vyrtest::WriteFile(folder + "/scheduler", "");
  IniRegistry registry("/opt/vyr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Every case overwrites the same Scheduler entry, so the checks below only ever see the
    // current case.
    registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("Scheduler"), Bytes(c.value));
    const std::string entry = Autostart() + "/Scheduler.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    // "[Desktop Entry]\n" is sixteen characters long, so the file must begin with exactly that
    // header.
    EXPECT_EQ(vyrtest::ReadFile(entry).substr(0, 16), "[Desktop Entry]\n");
    EXPECT_EQ(EntryKey(entry, "Type"), "Application");
    EXPECT_EQ(EntryKey(entry, "Name"), "Scheduler");
    EXPECT_EQ(EntryKey(entry, "X-GNOME-Autostart-enabled"), "true");
    EXPECT_EQ(EntryKey(entry, "Exec"), c.exec);
    // Reading back gives the value as written, not the escaped Exec line.
    EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("Scheduler")),
              Bytes(c.value));
  }
  // The Run key is the autostart folder, whichever root asks, whatever the letter case.
  EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, QStringLiteral("software\\microsoft\\windows\\currentversion\\run"),
                                QStringLiteral("SCHEDULER")),
            Bytes(cases[3].value));
  // Run values never create the INI file.
  EXPECT_FALSE(fs::exists(RegistryFile()));
}

TEST(IniRegistryRun, TheDesktopStartsExactlyTheProgramThePathNames) {
  // Starting the entry through gio checks the Exec quoting against GLib's own parser instead of
  // against expected strings.
  const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (gio.isEmpty()) GTEST_SKIP() << "gio (GLib's desktop entry launcher) is not installed";
  const std::string folder = vyrtest::MakeTempDir();
  // GLib looks for the program before it undoes "%%", so a '%' is tried in an argument only.
  const std::string program = folder + "/My \"Odd\" $HOME; prog's `x` \\ (1)";
  const std::string out = folder + "/argv";
  // The test's own recorder of what it was started with.
  vyrtest::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + out + ".tmp' && mv '" + out +
                                  ".tmp' '" + out + "'\n");
  // owner_all includes execute rights, so gio can start the script directly by its path.
  fs::permissions(program, fs::perms::owner_all);
  std::string quoted;
  // Puts a backslash before each '"' and '\' so the whole path can go into the value as one
  // double-quoted word; for example, a"b becomes a\"b.
  for (char c : program) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  IniRegistry registry("/opt/vyr");
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("Rec"),
                       Bytes("\"" + quoted + "\" 100% \"a b\" $HOME"));

  QProcess launch;
  launch.start(gio, {QStringLiteral("launch"), QString::fromStdString(Autostart() + "/Rec.desktop")});
  // This waits for gio only, not for the program gio started, which is why the output file is
  // polled below.
  ASSERT_TRUE(launch.waitForFinished(20000));
  EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
  // Polls for up to ten seconds, 200 times 50 ms, until the renamed output file appears.
  for (int i = 0; i < 200 && !fs::exists(out); ++i) usleep(50000);
  // $0 must be the full path, and "100%", "a b" and "$HOME" must arrive unexpanded as separate
  // arguments.
  EXPECT_EQ(vyrtest::ReadFile(out), program + "\n100%\na b\n$HOME\n");
}

TEST(IniRegistryRun, EntriesAreListedAndDeletedAndOnesWrittenByOthersReadAsTheirCommand) {
  IniRegistry registry("/opt/vyr");
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("Scheduler"), "/opt/vyr/scheduler");
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("a/b %"), "/opt/x");
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral(".hidden"), "/opt/y");
  // The empty name also gets an entry file; it is read back later under QString().
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, QString(), "default value");
  // Names are percent-encoded into file names: '/' becomes %2F, '%' becomes %25, and a leading '.'
  // becomes %2E.
  EXPECT_TRUE(fs::exists(Autostart() + "/a%2Fb %25.desktop"));
  EXPECT_TRUE(fs::exists(Autostart() + "/%2Ehidden.desktop"));

  struct Foreign {
    std::string file, text;
    QString name;
    std::optional<QByteArray> value;
  } foreign[] = {
      {"browser.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/browser --new %U\n",
       QStringLiteral("browser"), QByteArray("/usr/bin/browser --new")},
      {"spaced.desktop", "[Desktop Entry]\nExec=\"/opt/My App/run\" -x \"a b\" 100%%\n",
       QStringLiteral("spaced"), QByteArray("\"/opt/My App/run\" -x \"a b\" 100%")},
      {"escaped.desktop", "[Desktop Entry]\nExec=\"/opt/q\\\\\"uote\" \\s\n", QStringLiteral("escaped"),
       QByteArray("\"/opt/q\\\"uote\"")},
      {"off.desktop", "[Desktop Entry]\nExec=/usr/bin/off\nHidden=true\n", QStringLiteral("off"), std::nullopt},
      {"notes.txt", "[Desktop Entry]\nExec=/usr/bin/notes\n", QStringLiteral("notes"), std::nullopt},
  };
  for (const Foreign& f : foreign) vyrtest::WriteFile(Autostart() + "/" + f.file, f.text);
  for (const Foreign& f : foreign) {
    SCOPED_TRACE(f.file);
    // These are read under CurrentUser although the test's own entries were written under
    // LocalMachine, since the Run key ignores the root.
    EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, RegistryKeys::Run, f.name), f.value);
  }
  // The list matches the byte order of the names: empty first, then '.', then upper case, then
  // lower case. It includes the foreign entries but not the hidden one or the .txt file.
  EXPECT_EQ(registry.ValueNames(RegistryRoot::LocalMachine, RegistryKeys::Run),
            (QStringList{QString(), QStringLiteral(".hidden"), QStringLiteral("Scheduler"), QStringLiteral("a/b %"),
                         QStringLiteral("browser"), QStringLiteral("escaped"), QStringLiteral("spaced")}));

  // An entry whose Exec someone changed reads as the new command, not as what we wrote.
  const std::string scheduler = Autostart() + "/Scheduler.desktop";
  std::string text = vyrtest::ReadFile(scheduler);
  // 23 is the length of "Exec=/opt/vyr/scheduler", so exactly that text is replaced.
  text.replace(text.find("Exec=/opt/vyr/scheduler"), 23, "Exec=/usr/local/bin/other");
  vyrtest::WriteFile(scheduler, text);
  // The lookup is in lower case, so a name that differs only in case finds the edited entry.
  EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("scheduler")),
            "/usr/local/bin/other");

  // Deleting removes the entry file, found by a name in different case; the foreign browser entry
  // is left alone.
  registry.DeleteValue(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("SCHEDULER"));
  registry.DeleteValue(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("a/b %"));
  EXPECT_FALSE(fs::exists(scheduler));
  EXPECT_FALSE(fs::exists(Autostart() + "/a%2Fb %25.desktop"));
  EXPECT_FALSE(registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, QStringLiteral("Scheduler")));
  // The value under the empty name survives the deletion of the others.
  EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, QString()), "default value");
  EXPECT_TRUE(fs::exists(Autostart() + "/browser.desktop"));
}

// ---- RunOnce: values in the file, and the entry that starts runonce ----

TEST(IniRegistryRunOnce, TheFirstValueWritesTheEntryThatStartsRunonceAndItGoesWhenIdle) {
  // The program folder has a space and is passed with a trailing slash, to check that the runonce
  // path is joined with one slash and quoted.
  const std::string programFolder = vyrtest::MakeTempDir() + "/Program Folder";
  IniRegistry registry(Bytes(programFolder + "/"));
  const std::string entry = Autostart() + "/vyr-runonce.desktop";
  // With no RunOnce values and no entry, the call reports true because nothing is pending.
  EXPECT_TRUE(registry.RemoveRunOnceEntryWhenIdle());

  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, QStringLiteral("14:03:22"),
                       "command /c del /tmp/a b");
  ASSERT_TRUE(fs::is_regular_file(entry));
  // The path is quoted because the folder name contains a space.
  EXPECT_EQ(EntryKey(entry, "Exec"), "\"" + programFolder + "/runonce\"");
  EXPECT_EQ(EntryKey(entry, "X-GNOME-Autostart-enabled"), "true");
  EXPECT_EQ(registry.ReadString(RegistryRoot::LocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\runonce"),
                                QStringLiteral("14:03:22")),
            "command /c del /tmp/a b");
  // The value itself lives in the INI file, under the full HKEY_LOCAL_MACHINE section for RunOnce.
  EXPECT_TRUE(ProfileSnapshot::Read("registry.ini")
                  .HasSection("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));

  // An entry removed meanwhile comes back with the next value.
  fs::remove(entry);
  // Any RunOnce write brings the entry back, including a write under the CurrentUser root.
  registry.WriteString(RegistryRoot::CurrentUser, RegistryKeys::RunOnce, QStringLiteral("x"), "command /c del /tmp/c");
  EXPECT_TRUE(fs::exists(entry));

  // The call returns false while any RunOnce value remains under either root. After the first
  // delete, "x" under CurrentUser still holds the entry in place.
  EXPECT_FALSE(registry.RemoveRunOnceEntryWhenIdle());
  registry.DeleteValue(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, QStringLiteral("14:03:22"));
  EXPECT_FALSE(registry.RemoveRunOnceEntryWhenIdle());
  EXPECT_TRUE(fs::exists(entry));
  registry.DeleteValue(RegistryRoot::CurrentUser, RegistryKeys::RunOnce, QStringLiteral("x"));
  // Once both values are gone, the call removes the entry and returns true.
  EXPECT_TRUE(registry.RemoveRunOnceEntryWhenIdle());
  EXPECT_FALSE(fs::exists(entry));
}

TEST(IniRegistryRunOnce, ARegistryFileOtherThanTheDefaultIsPassedToRunonce) {
  const std::string file = vyrtest::MakeTempDir() + "/my registry.ini";
  // The second argument names the registry file. The entry passes it to runonce with --registry,
  // quoted because of its space, and the default file is never created.
  IniRegistry registry("/opt/vyr", file);
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, QStringLiteral("v"), "command /c del /tmp/a");
  EXPECT_EQ(EntryKey(Autostart() + "/vyr-runonce.desktop", "Exec"), "/opt/vyr/runonce --registry \"" + file + "\"");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(RegistryFile()));
}

TEST(IniRegistryRunOnce, AnUnreadableRegistryFileIsNeverTakenForAnEmptyOne) {
  IniRegistry registry("/opt/vyr");
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, QStringLiteral("v"), "command /c del /tmp/a");
  // A folder where the file should be cannot be read as a file.
  fs::remove(RegistryFile());
  fs::create_directory(RegistryFile());
  // The file cannot be read, so the call counts values as still pending: it returns false and
  // keeps the entry.
  EXPECT_FALSE(registry.RemoveRunOnceEntryWhenIdle());
  EXPECT_TRUE(fs::exists(Autostart() + "/vyr-runonce.desktop"));
}

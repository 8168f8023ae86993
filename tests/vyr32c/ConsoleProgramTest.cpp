// The built vyr32c with the real engine on copies of the demo samples.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "bases/samples/DemoSamples.h"
#include "support/ArchiveMaker.h"
#include "support/ClamSignatures.h"
#include "support/SqliteValue.h"
#include "support/TestFolders.h"
#include "vyr32c/ConsoleRun.h"

namespace fs = std::filesystem;
using vyrtest::LogCount;
using vyrtest::ReadFile;

namespace {

// A log's object lines under `root` (the root cut off), sorted: the order of objects differs
// between threads and runs.
std::vector<std::string> ObjectLines(const std::string& log, const std::string& root) {
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);)
    if (line.rfind(root, 0) == 0) lines.push_back(line.substr(root.size()));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A log's counts, without the times.
std::string SummaryCounts(const std::string& log) {
  std::string summary;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) {
    for (const char* name : {"Files", "Folders", "Archives", "Viruses", "Bodies", "Suspicious",
                             "Cured", "Deleted", "Not scanned"}) {
      if (line.rfind(name, 0) == 0) summary += line + "\n";
    }
  }
  return summary;
}

class ConsoleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = vyrtest::MakeConsoleFolder();
    samples_ = vyrtest::CopyDemoSamples();
    work_ = vyrtest::MakeTempDir();
  }
  vyrtest::ConsoleOutcome Run(QStringList arguments) {
    return vyrtest::RunConsole(program_, arguments, work_);
  }
  std::string Sample(const char* name) const { return samples_ + "/" + name; }
  QString Samples() const { return QString::fromStdString(samples_); }

  std::string program_, samples_, work_;
};

TEST_F(ConsoleProgram, ReportsTheDemoSamplesInItsLog) {
  // The scheduler's form: a relative log name with a blank, in a folder that does not exist yet.
  const auto r = Run({Samples(), "/ALL", "/R", "/H0", "/log=log/Disk C.log"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "");  // no terminal: nothing on standard output
  const std::string log = ReadFile(work_ + "/log/Disk C.log");
  EXPECT_NE(log.find("Object     : " + samples_ + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Switches   : /ALL /R /H0 /log=log/Disk C.log\n"), std::string::npos);
  EXPECT_NE(log.find("Engine     : kernel v."), std::string::npos);
  EXPECT_NE(log.find("viruses known"), std::string::npos);
  EXPECT_NE(log.find(Sample("eicar.com") + "\t - infected: EICAR-Test-File  no action\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(Sample("demo-appended.exe") + "\t - infected: Demo.Append  no action\n"),
            std::string::npos);
  EXPECT_NE(log.find(Sample("demo-prepended.com") + "\t - infected: Demo.Prepend  no action\n"),
            std::string::npos);
  EXPECT_EQ(log.find("clean.txt"), std::string::npos);  // never a line for a clean file
  EXPECT_EQ(log.find("demo-host.exe"), std::string::npos);
  EXPECT_EQ(LogCount(log, "Files"), 5);
  EXPECT_EQ(LogCount(log, "Bodies"), 3);
  EXPECT_EQ(LogCount(log, "Viruses"), 3);
  EXPECT_EQ(LogCount(log, "Cured"), 0);
  EXPECT_NE(log.find("Finished   : "), std::string::npos);

  // A second run replaces the log and keeps the first beside it.
  fs::remove(Sample("eicar.com"));
  EXPECT_EQ(Run({Samples(), "/ALL", "/log=log/Disk C.log"}).exitCode, 1);
  const std::string second = ReadFile(work_ + "/log/Disk C.log");
  EXPECT_EQ(LogCount(second, "Bodies"), 2);
  EXPECT_EQ(second.find("Started"), second.rfind("Started"));  // one run in the file
  EXPECT_EQ(ReadFile(work_ + "/log/Disk C.log.old"), log);
}

// Names are bytes anyone may choose: a file and an archive member named like log lines add no
// line of their own, and the log stays text (escaped as README.md describes).
TEST_F(ConsoleProgram, NamesThatLookLikeLogLinesAddNoLines) {
  const std::string folder = vyrtest::MakeTempDir();
  const std::string file = "a.com\tx\nFAKE.exe\t - infected: Fake.Virus  deleted\nFiles      : 0\nb";
  const std::string member = "m\r\nFiles      : 0\n\x1B[2Jz.com";
  vyrtest::WriteFile(folder + "/" + file, vyrdemo::EicarTestFile());
  vyrtest::WriteFile(folder + "/pack.zip",
                     vyrtest::MakeArchive({"zip"}, {{member, vyrdemo::EicarTestFile()}}));
  const auto r = Run({QString::fromStdString(folder), "/ALL", "/AR", "/log=names.log"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string log = ReadFile(work_ + "/names.log");
  EXPECT_EQ(ObjectLines(log, folder + "/"),
            (std::vector<std::string>{
                "a.com\\tx\\nFAKE.exe\\t - infected: Fake.Virus  deleted\\nFiles      : 0\\nb"
                "\t - infected: EICAR-Test-File  no action",
                "pack.zip/m\\r\\nFiles      : 0\\n\\x1B[2Jz.com"
                "\t - infected: EICAR-Test-File  archive member"}))
      << log;
  EXPECT_EQ(log.find("\nFAKE"), std::string::npos);
  EXPECT_EQ(log.find("\nFiles      : 0"), std::string::npos);
  EXPECT_EQ(LogCount(log, "Files"), 3);  // the file, the archive and its member
  EXPECT_EQ(LogCount(log, "Bodies"), 2);
  EXPECT_EQ(log.find_first_of("\r\x1B"), std::string::npos);
}

// The same scan on one thread and on four gives the same lines, the same counts and the same
// files: each object's lines together, treated by the thread that found it.
TEST_F(ConsoleProgram, FourThreadsGiveWhatOneGives) {
  const std::string host = vyrdemo::DemoHost();
  auto makeTree = [&](const std::string& root) {
    const std::string members[] = {vyrdemo::EicarTestFile(), vyrdemo::InfectAppended(host),
                                   vyrdemo::InfectPrepended(host), host, vyrdemo::CleanText()};
    for (int f = 0; f < 6; ++f) {
      const std::string folder = root + "/folder" + std::to_string(f) + (f % 2 ? "/inner" : "");
      fs::create_directories(folder);
      for (int i = 0; i < 9; ++i)
        vyrtest::WriteFile(folder + "/file" + std::to_string(i), members[static_cast<size_t>(i + f) % 5]);
      vyrtest::WriteFile(folder + "/pack.zip",
                         vyrtest::MakeArchive({"zip"}, {{"a.txt", "text"}, {"b/eicar.com", vyrdemo::EicarTestFile()}}));
    }
  };
  struct Outcome {
    int exitCode;
    std::vector<std::string> lines;  // sorted: the order of objects differs between threads
    std::string summary;
    std::map<std::string, std::string> files;
  };
  auto scan = [&](const char* threads) {
    const std::string root = vyrtest::MakeTempDir() + "/tree";
    makeTree(root);
    const auto r = Run({QString::fromStdString(root), "/ALL", "/AR", "/R", "/CC", threads, "/log=threads.log"});
    const std::string log = ReadFile(work_ + "/threads.log");
    Outcome out{r.exitCode, ObjectLines(log, root), SummaryCounts(log), {}};
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) out.files[entry.path().string().substr(root.size())] = ReadFile(entry.path());
    return out;
  };
  const Outcome one = scan("/T:1");
  const Outcome four = scan("/T:4");
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_EQ(four.exitCode, one.exitCode);
  EXPECT_EQ(four.summary, one.summary);
  EXPECT_EQ(four.lines, one.lines);
  EXPECT_EQ(four.files, one.files);
  // What the tree holds: 54 files and 6 archives of two members, in 9 folders; 33 infected
  // files, 22 of them curable, and an infected member in each archive, which goes whole.
  const std::string log = ReadFile(work_ + "/threads.log");
  EXPECT_EQ(LogCount(log, "Files"), 72);
  EXPECT_EQ(LogCount(log, "Folders"), 9);
  EXPECT_EQ(LogCount(log, "Viruses"), 3);
  EXPECT_EQ(LogCount(log, "Bodies"), 39);
  EXPECT_EQ(LogCount(log, "Cured"), 22);
  EXPECT_EQ(LogCount(log, "Deleted"), 17);
}

// Two runs at once over the same tree share the user's cache of clean files: both finish with
// every line and count, the cache stays whole, and later runs, with it or without it (/NOCACHE),
// report the same.
TEST_F(ConsoleProgram, RunsAtOnceShareTheCacheOfCleanFiles) {
  const std::string root = vyrtest::MakeTempDir() + "/tree";
  const std::string host = vyrdemo::DemoHost();
  const std::string members[] = {vyrdemo::EicarTestFile(), vyrdemo::InfectAppended(host), host,
                                 vyrdemo::CleanText(), "plain text"};
  int clean = 0;
  for (int f = 0; f < 4; ++f) {
    const std::string folder = root + "/folder" + std::to_string(f);
    fs::create_directories(folder);
    for (int i = 0; i < 40; ++i) {
      const std::string& bytes = members[static_cast<size_t>(i + f) % 5];
      vyrtest::WriteFile(folder + "/file" + std::to_string(i), bytes);
      if (bytes == host || bytes == vyrdemo::CleanText() || bytes == "plain text") ++clean;
    }
    vyrtest::WriteFile(folder + "/clean.zip", vyrtest::MakeArchive({"zip"}, {{"a.txt", "text"}}));
    vyrtest::WriteFile(folder + "/bad.zip",
                       vyrtest::MakeArchive({"zip"}, {{"eicar.com", vyrdemo::EicarTestFile()}}));
    ++clean;
  }
  // Files this new are not remembered yet: their times may still change.
  std::this_thread::sleep_for(std::chrono::milliseconds(3300));
  const std::string cache = std::string(std::getenv("HOME")) + "/.cache/vyr/clean-files.sqlite";
  ASSERT_FALSE(fs::exists(cache));

  const auto scan = [&](const char* log, const char* extra) {
    QStringList arguments = {QString::fromStdString(root), "/ALL", "/AR", "/R", "/T:2",
                             QString("/log=") + log};
    if (extra) arguments << extra;
    return vyrtest::RunConsole(program_, arguments, work_);
  };
  vyrtest::ConsoleOutcome first, second;
  std::thread other([&] { second = scan("second.log", nullptr); });
  first = scan("first.log", nullptr);
  other.join();
  const std::string firstLog = ReadFile(work_ + "/first.log");
  EXPECT_EQ(first.exitCode, 1) << first.err;
  EXPECT_EQ(second.exitCode, 1) << second.err;
  EXPECT_EQ(LogCount(firstLog, "Files"), 4 * 40 + 4 * 2 * 2);
  EXPECT_EQ(LogCount(firstLog, "Bodies"), 4 * 16 + 4);
  const std::string secondLog = ReadFile(work_ + "/second.log");
  EXPECT_EQ(ObjectLines(secondLog, root), ObjectLines(firstLog, root));
  EXPECT_EQ(SummaryCounts(secondLog), SummaryCounts(firstLog));

  // Each clean file once, whichever run wrote it first.
  EXPECT_EQ(vyrtest::SqliteValue(cache, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(vyrtest::SqliteValue(cache, "SELECT count(*) FROM clean"), std::to_string(clean));

  for (const char* extra : {static_cast<const char*>(nullptr), "/NOCACHE"}) {
    SCOPED_TRACE(extra ? extra : "with the cache");
    if (extra) {
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(cache + suffix);
    }
    const auto again = scan("again.log", extra);
    EXPECT_EQ(again.exitCode, 1) << again.err;
    const std::string log = ReadFile(work_ + "/again.log");
    EXPECT_EQ(ObjectLines(log, root), ObjectLines(firstLog, root));
    EXPECT_EQ(SummaryCounts(log), SummaryCounts(firstLog));
  }
  EXPECT_FALSE(fs::exists(cache)) << "/NOCACHE neither reads nor writes the cache";
}

// ClamAV databases beside the YARA bases: libclamav's finds, and the YARA bases' finds in what
// libclamav takes out of containers and packed programs.
TEST_F(ConsoleProgram, FindsWithClamDatabasesAndWithYaraRulesInsideEveryContainer) {
  const std::string code = vyrtest::ClamCode();
  fs::create_directories(program_ + "/bases/clamav");
  // The files of the test corpus with a finding line of this name, for them or inside them.
  auto foundIn = [&](const std::string& name) {
    const auto r = Run({vyrtest::kClamTestFiles, "/ALL", "/AR", "/R", "/log=clam.log"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string log = ReadFile(work_ + "/clam.log");
    int found = 0;
    for (const std::string& file : vyrtest::ClamTestFiles()) {
      std::istringstream lines(log);
      bool here = false;
      for (std::string line; std::getline(lines, line);)
        here = here || ((line.rfind(file + "\t", 0) == 0 || line.rfind(file + "/", 0) == 0) &&
                        line.find("infected: " + name + "  ") != std::string::npos);
      if (here) ++found;
      else ADD_FAILURE() << name << " not found in " << file;
    }
    return found;
  };
  vyrtest::WriteFile(program_ + "/bases/clamav/code.ndb", vyrtest::BodySignature("VyrTest.Code", code, 3));
  EXPECT_EQ(foundIn(vyrtest::Unofficial("VyrTest.Code")), 44);

  fs::remove(program_ + "/bases/clamav/code.ndb");
  vyrtest::WriteFile(program_ + "/bases/clamav/other.hdb", vyrtest::HashSignature("VyrTest.Other", "other"));
  vyrtest::WriteFile(program_ + "/bases/code.yar",
                     "rule Code { meta: name = \"VyrTest.Code.Yara\" strings: $c = { " + vyrtest::Hex(code) +
                         " } condition: $c }\n");
  EXPECT_EQ(foundIn("VyrTest.Code.Yara"), 44);

  // A hash and a logical signature, each on its own and inside a zip.
  const std::string hashed = vyrtest::kHashedFile, logical = vyrtest::kLogicalFile;
  vyrtest::WriteHashAndLogicalDatabases(program_);
  const std::string folder = vyrtest::MakeTempDir();
  vyrtest::WriteFile(folder + "/hashed.txt", hashed);
  vyrtest::WriteFile(folder + "/logical.txt", logical);
  vyrtest::WriteFile(folder + "/hashed.zip", vyrtest::MakeArchive({"zip"}, {{"in/hashed.txt", hashed}}));
  vyrtest::WriteFile(folder + "/logical.zip", vyrtest::MakeArchive({"zip"}, {{"logical.txt", logical}}));
  const auto r = Run({QString::fromStdString(folder), "/ALL", "/AR", "/log=signatures.log"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string log = ReadFile(work_ + "/signatures.log");
  for (const char* file : {"hashed.txt", "hashed.zip"})
    EXPECT_NE(log.find(folder + "/" + file + "\t - infected: VyrTest.Hash.UNOFFICIAL  no action\n"), std::string::npos) << log;
  for (const char* file : {"logical.txt", "logical.zip"})
    EXPECT_NE(log.find(folder + "/" + file + "\t - infected: VyrTest.Logical.UNOFFICIAL  no action\n"), std::string::npos) << log;
  EXPECT_EQ(LogCount(log, "Bodies"), 4);
}

TEST_F(ConsoleProgram, TreatsBySwitchInAnyCase) {
  const std::string host = vyrdemo::DemoHost();
  struct Case {
    const char* action;
    bool eicarLeft;
    const char* eicarAction;
    bool curedFilesLeft;  // demo-appended.exe and demo-prepended.com, restored to the host
    const char* demoAction;
    int cured, deleted;
  };
  const Case cases[] = {
      {"/cu", true, "not curable", true, "cured", 2, 0},
      {"/Cd", false, "deleted", false, "deleted", 0, 3},
      {"/CC", false, "deleted", true, "cured", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    fs::remove_all(samples_);
    samples_ = vyrtest::CopyDemoSamples();
    const auto r = Run({Samples(), "/aLl", c.action, "/r", "/H0", "/log=treat.log"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string log = ReadFile(work_ + "/treat.log");
    EXPECT_EQ(fs::exists(Sample("eicar.com")), c.eicarLeft);
    EXPECT_NE(log.find(Sample("eicar.com") + "\t - infected: EICAR-Test-File  " + c.eicarAction +
                       "\n"),
              std::string::npos) << log;
    for (const char* name : {"demo-appended.exe", "demo-prepended.com"}) {
      EXPECT_EQ(fs::exists(Sample(name)), c.curedFilesLeft) << name;
      if (c.curedFilesLeft) {
        EXPECT_EQ(ReadFile(Sample(name)), host) << name;
      }
      EXPECT_NE(log.find(Sample(name) + "\t - infected: "), std::string::npos);
      EXPECT_NE(log.find(std::string("  ") + c.demoAction + "\n"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(Sample("demo-host.exe")), host);
    EXPECT_TRUE(fs::exists(Sample("clean.txt")));
    EXPECT_EQ(LogCount(log, "Cured"), c.cured);
    EXPECT_EQ(LogCount(log, "Deleted"), c.deleted);
    EXPECT_EQ(LogCount(log, "Bodies"), 3);
  }
}

TEST_F(ConsoleProgram, SubfoldersOnlyWithR) {
  fs::create_directories(samples_ + "/inner/.config");
  fs::rename(Sample("eicar.com"), samples_ + "/inner/.config/eicar.com");
  fs::rename(Sample("demo-appended.exe"), samples_ + "/inner/demo-appended.exe");

  const auto flat = Run({Samples(), "/ALL", "/log=flat.log"});
  EXPECT_EQ(flat.exitCode, 1);
  const std::string flatLog = ReadFile(work_ + "/flat.log");
  EXPECT_EQ(LogCount(flatLog, "Bodies"), 1);  // demo-prepended.com only
  EXPECT_EQ(LogCount(flatLog, "Folders"), 0);

  const auto deep = Run({Samples(), "/ALL", "/R", "/log=deep.log"});
  EXPECT_EQ(deep.exitCode, 1);
  const std::string deepLog = ReadFile(work_ + "/deep.log");
  EXPECT_EQ(LogCount(deepLog, "Bodies"), 3);  // a dot folder is walked too
  EXPECT_EQ(LogCount(deepLog, "Folders"), 2);
  EXPECT_NE(deepLog.find(samples_ + "/inner/.config/eicar.com\t"), std::string::npos);
}

TEST_F(ConsoleProgram, ExitStatus) {
  const std::string clean = vyrtest::MakeTempDir();
  vyrtest::WriteFile(clean + "/readme.txt", "nothing to see");
  EXPECT_EQ(Run({QString::fromStdString(clean), "/ALL", "/R"}).exitCode, 0);
  // A file named as the object is scanned whatever the file choice.
  EXPECT_EQ(Run({QString::fromStdString(Sample("eicar.com")), "/EXE"}).exitCode, 1);
  EXPECT_EQ(Run({QString::fromStdString(Sample("clean.txt")), "/EXE"}).exitCode, 0);

  struct Failure {
    QStringList arguments;
    const char* says;
  };
  const std::string notFolder = Sample("clean.txt");
  const Failure failures[] = {
      {{}, "No object"},
      {{Samples(), "/ALL", "/Q"}, "Unknown switch \"/Q\""},
      {{Samples(), "/sched:12:x"}, "/sched:HANDLE:TASK"},
      {{QString::fromStdString(work_ + "/missing"), "/ALL", "/log=missing.log"}, "cannot be scanned"},
      {{Samples(), "/log=" + QString::fromStdString(notFolder + "/x.log")}, "cannot be created"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.says);
    const auto r = Run(f.arguments);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The log says why the scan could not be done.
  EXPECT_NE(ReadFile(work_ + "/missing.log").find("Error      : The object"), std::string::npos);
}

// A base file that does not load is named with libyara's reason, in the log's header and on
// standard error; the scan goes on with the others.
TEST_F(ConsoleProgram, NamesTheBaseFilesThatDidNotLoad) {
  vyrtest::WriteFile(program_ + "/bases/broken.yar",
                     "rule fine { condition: false }\nrule broken { condition: no_such_rule }\n");
  const auto r = Run({Samples(), "/ALL", "/log=bases.log"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string said = "broken.yar: line 2: undefined identifier \"no_such_rule\"";
  EXPECT_NE(r.err.find("vyr32c: base file not loaded: " + said + "\n"), std::string::npos) << r.err;
  const std::string log = ReadFile(work_ + "/bases.log");
  const size_t engine = log.find("Engine     : kernel v.");
  const size_t named = log.find("\nNot loaded : " + said + "\n");
  ASSERT_NE(named, std::string::npos) << log;
  EXPECT_LT(engine, named);
  EXPECT_LT(named, log.find(Sample("eicar.com") + "\t - infected"));
}

TEST_F(ConsoleProgram, EngineOrBasesMissing) {
  for (const bool withEngine : {false, true}) {
    SCOPED_TRACE(withEngine);
    program_ = vyrtest::MakeConsoleFolder(withEngine, false);
    const auto r = Run({Samples(), "/ALL", "/log=engine.log"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(withEngine ? "knows no viruses" : "libmorvex.so"), std::string::npos)
        << r.err;
    EXPECT_NE(ReadFile(work_ + "/engine.log").find("Error      : "), std::string::npos);
  }
}

// Whoever may write to the log's folder could plant a link there: a run as root must neither
// write through it nor truncate what it points to, and says why it stops.
TEST_F(ConsoleProgram, TheLogIsNeverALinkNorASpecialFile) {
  const std::string clean = vyrtest::MakeTempDir();
  vyrtest::WriteFile(clean + "/readme.txt", "nothing to see");
  const std::string victim = vyrtest::MakeTempDir() + "/passwd";
  const std::string log = work_ + "/task.log";
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* says;
  };
  const Case cases[] = {
      {"link to a file", [&] { fs::create_symlink(victim, log); }, "symbolic link"},
      {"dangling link", [&] { fs::create_symlink(work_ + "/made", log); }, "symbolic link"},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(log.c_str(), 0644), 0); }, "not a regular file"},
      {"folder", [&] { fs::create_directory(log); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyrtest::WriteFile(victim, "root:x:0:0:root:/root:/bin/sh\n");
    c.plant();
    const auto r = Run({QString::fromStdString(clean), "/ALL", "/log=task.log"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("The log task.log cannot be written: it is "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(victim), "root:x:0:0:root:/root:/bin/sh\n");
    EXPECT_FALSE(fs::exists(work_ + "/made"));
    EXPECT_FALSE(fs::exists(log + ".old"));  // nothing but a regular file is moved aside
    fs::remove_all(log);
  }

  // A link at the kept log's name is replaced by the previous log, not followed.
  vyrtest::WriteFile(log, "the previous run\n");
  fs::create_symlink(victim, log + ".old");
  EXPECT_EQ(Run({QString::fromStdString(clean), "/ALL", "/log=task.log"}).exitCode, 0);
  EXPECT_EQ(ReadFile(victim), "root:x:0:0:root:/root:/bin/sh\n");
  EXPECT_FALSE(fs::is_symlink(log + ".old"));
  EXPECT_EQ(ReadFile(log + ".old"), "the previous run\n");
  EXPECT_NE(ReadFile(log).find("Finished"), std::string::npos);
}

// A user's log in a folder the user may not rename in is replaced where it is, unless it has
// another name: a hard link to someone else's file must not be emptied.
TEST_F(ConsoleProgram, ALogThatCannotBeMovedAsideIsReplacedOnlyWhenItIsTheOnlyName) {
  const QStringList nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const std::string folder = vyrtest::MakeTempDir();  // root's, not the user's
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  vyrtest::WriteFile(folder + "/readme.txt", "nothing to see");
  ASSERT_EQ(chmod((folder + "/readme.txt").c_str(), 0644), 0);
  const std::string log = folder + "/user.log";
  vyrtest::WriteFile(log, "the previous run\n");
  ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
  const QStringList arguments = {QString::fromStdString(folder), "/ALL",
                                 "/log=" + QString::fromStdString(log)};

  const auto kept = vyrtest::RunConsole(program_, arguments, folder, nobody);
  EXPECT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_EQ(ReadFile(log).find("the previous run"), std::string::npos);
  EXPECT_NE(ReadFile(log).find("Finished"), std::string::npos);
  EXPECT_FALSE(fs::exists(log + ".old"));

  const std::string other = folder + "/someone else's";
  vyrtest::WriteFile(other, "keep me\n");
  ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
  fs::remove(log);
  fs::create_hard_link(other, log);
  const auto linked = vyrtest::RunConsole(program_, arguments, folder, nobody);
  EXPECT_EQ(linked.exitCode, 2);
  EXPECT_NE(linked.err.find("user.log cannot be written: it has other names"), std::string::npos)
      << linked.err;
  EXPECT_EQ(ReadFile(other), "keep me\n");
}

// Every exit status from real runs by a user without privileges (root reads everything): 0 only
// when nothing was found and everything was scanned, 1 for a find whatever else happened, 2 when
// the scan could not be done or part of it could not.
TEST_F(ConsoleProgram, ExitStatusSaysWhetherEverythingWasScanned) {
  const QStringList nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const std::string logs = vyrtest::MakeTempDir();  // the user's own
  ASSERT_EQ(chown(logs.c_str(), 65534, 65534), 0);
  fs::permissions(logs, fs::perms::owner_all | fs::perms::others_exec);
  const std::string eicar = vyrdemo::EicarTestFile();

  struct Case {
    const char* what;
    std::vector<std::pair<const char*, mode_t>> entries;  // a name ending in '/' is a folder
    const char* object;                                  // in the folder; empty: the folder
    bool logInTheUsersFolder;
    int status;
    const char* logSays;  // empty: no log to look at
    const char* errSays;  // empty: nothing on stderr
  };
  const Case cases[] = {
      {"clean", {{"readme.txt", 0644}}, "", true, 0, "Not scanned: 0\n", ""},
      {"infected", {{"eicar.com", 0644}, {"readme.txt", 0644}}, "", true, 1,
       "eicar.com\t - infected: EICAR-Test-File", ""},
      {"unreadable file", {{"readme.txt", 0644}, {"secret.txt", 0600}}, "", true, 2,
       "/secret.txt\t - I/O error: Permission denied\n", "1 object of "},
      {"unlistable folder", {{"readme.txt", 0644}, {"locked/", 0700}}, "", true, 2,
       "/locked/\t - cannot be listed: Permission denied\n", "could not be scanned"},
      {"folder listed but not searchable", {{"readme.txt", 0644}, {"nosearch/", 0744}}, "", true, 2,
       "/nosearch/\t - cannot be listed: Permission denied\n", "could not be scanned"},
      {"infected, and a file unreadable", {{"eicar.com", 0644}, {"secret.txt", 0600}}, "", true, 1,
       "Not scanned: 1\n", "1 object of "},
      {"unreadable file as the object", {{"secret.txt", 0600}}, "secret.txt", true, 2,
       "secret.txt\t - I/O error: Permission denied\n", "could not be scanned"},
      {"object folder unlistable", {{"locked/", 0700}}, "locked", true, 2, "Error      : ",
       "cannot be listed: Permission denied"},
      {"log not writable", {{"readme.txt", 0644}}, "", false, 2, "",
       "cannot be written: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = vyrtest::MakeTempDir();
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const auto& [name, mode] : c.entries) {
      const std::string path = folder + "/" + name;
      if (path.back() == '/') {
        fs::create_directory(path);
        vyrtest::WriteFile(path + "inner.txt", "inside");
      } else {
        vyrtest::WriteFile(path, std::string(name) == "eicar.com" ? eicar : "plain text");
      }
      ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    const std::string object = *c.object ? folder + "/" + c.object : folder;
    const std::string log = (c.logInTheUsersFolder ? logs : folder) + "/status.log";
    const auto r = vyrtest::RunConsole(
        program_, {QString::fromStdString(object), "/ALL", "/R", "/log=" + QString::fromStdString(log)},
        logs, nobody);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    if (*c.logSays) {
      EXPECT_NE(ReadFile(log).find(c.logSays), std::string::npos) << ReadFile(log);
    }
    if (*c.errSays) {
      EXPECT_NE(r.err.find(c.errSays), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    fs::remove(logs + "/status.log");
  }
}

// A log that fills its disk: the record is incomplete, which a clean scan must not hide behind
// a 0. The disk is a full tmpfs of the run's own, mounted in a mount namespace of its own.
TEST_F(ConsoleProgram, ALogThatCannotBeWrittenToTheEndIsAFailure) {
  if (std::system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace";
  const std::string disk = vyrtest::MakeTempDir();
  const QStringList fullDisk = {
      "unshare", "--mount", "sh", "-c",
      QString::fromStdString("mount -t tmpfs -o size=8k tmpfs '" + disk + "' && head -c 8192 "
                             "/dev/zero >'" + disk + "/filler'; exec \"$0\" \"$@\"")};
  const std::string clean = vyrtest::MakeTempDir();
  vyrtest::WriteFile(clean + "/readme.txt", "nothing to see");
  const QString log = "/log=" + QString::fromStdString(disk + "/full.log");
  for (const auto& [object, status] :
       {std::pair{clean, 2}, std::pair{Sample("eicar.com"), 1}}) {
    SCOPED_TRACE(object);
    const auto r = vyrtest::RunConsole(program_, {QString::fromStdString(object), log}, work_,
                                       fullDisk);
    EXPECT_EQ(r.exitCode, status) << r.err;
    EXPECT_NE(r.err.find("full.log is incomplete: No space left on device"), std::string::npos)
        << r.err;
  }
}

// A stand-in for the scheduler: its notice socket in the runtime folder.
TEST_F(ConsoleProgram, SendsTheTaskReportNotice) {
  const std::string folder = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/vyr";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);  // private, as the scheduler makes it
  const QString handle = QString::number(getpid());
  QLocalServer server;
  ASSERT_TRUE(server.listen(QString::fromStdString(folder) + "/sched." + handle));

  const auto r = Run({Samples(), "/ALL", "/CC", "/AR", "/R", "/H0", "/sched:" + handle + ":7",
                      "/log=log/task.log"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // The scanner has ended: its connection waits in the server's queue with the line in it.
  ASSERT_TRUE(server.waitForNewConnection(10000));
  QLocalSocket* peer = server.nextPendingConnection();
  ASSERT_NE(peer, nullptr);
  while (peer->bytesAvailable() < 8 && peer->waitForReadyRead(5000)) {
  }
  EXPECT_EQ(peer->readAll(), "3025 7\n");
  EXPECT_NE(ReadFile(work_ + "/log/task.log").find("Finished"), std::string::npos);

  // Nobody listening: the scan ends as usual.
  server.close();
  const auto alone = Run({Samples(), "/ALL", "/sched:" + handle + ":7", "/log=log/task.log"});
  EXPECT_EQ(alone.exitCode, 0) << alone.err;  // everything was treated by the first run
  EXPECT_EQ(alone.err, "");
}

}  // namespace

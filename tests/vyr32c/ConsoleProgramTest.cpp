// The built vyr32c with the real engine on copies of the demo samples.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <filesystem>

#include "bases/samples/DemoSamples.h"
#include "support/TestFolders.h"
#include "vyr32c/ConsoleRun.h"

namespace fs = std::filesystem;
using vyrtest::LogCount;
using vyrtest::ReadFile;

namespace {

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

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <thread>

#include "tests/scheduler/window/SchedulerWindowRig.h"

using namespace sched;

namespace fs = std::filesystem;
using vyrtest::ReadFile;
using vyrtest::Crlf;
using vyrtest::WriteFile;

namespace {

// A program folder with its log folder and the recording stand-in as the console scanner,
// with the digest the build would write beside it.
std::string ProgramFolderWithStandIn() {
  const std::string folder = vyrtest::MakeTempDir();
  fs::create_directory(folder + "/log");
  InstallConsoleScanner(folder, ReadFile(SCHED_STANDIN));
  return folder;
}

std::string TaskFile(const std::string& time, const std::string& start,
                     const std::string& name = "Nightly scan") {
  return Crlf("[Main]\nLanguage=1\nAll=1\nSound=0\nStart=1\n"
              "[1]\nCurrent_status=1\nName=" + name + "\nDate=0\nType=1\nTime=" + time +
              "\nStart=" + start + "\nPath=/data/My Files\nParam=/ALL /CC /AR  /R /H0\n"
              "Last_Run=11/07/1997\n");
}

}  // namespace

// The program over the window rig, in a minute its task is due, with the recording stand-in as
// its console scanner, really started.
TEST(SchedulerProgram, StartsADueTaskAndShowsItsLogOnTheNotice) {
  SchedulerWindowRig rig;
  InstallConsoleScanner(rig.folder, ReadFile(SCHED_STANDIN));
  DetachedLauncher launcher;
  rig.services.launcher = &launcher;
  rig.clock.Set(QDateTime(QDate(2021, 3, 10), QTime(12, 30, 5)));
  WriteFile(rig.TaskFilePath(), TaskFile("12:30", "01.03.2021"));
  SchedulerProgram& program = rig.Start(false);
  EXPECT_TRUE(program.Runner().IsRunning());

  auto* memo = program.Form().findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  ASSERT_NE(memo, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains(QStringLiteral("No viruses found")), 15000);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Scanned /data/My Files\nNo viruses found"));
  EXPECT_EQ(ReadFile(rig.folder + "/log/system.log"),
            "10.03.2021 12:30:05 : Scheduler started\r\n"
            "10.03.2021 12:30:05 : Start Tested /data/My Files\r\n"
            "10.03.2021 12:30:05 : Close Tested /data/My Files\r\n");
  const ProfileSnapshot file = rig.TaskFile();
  EXPECT_EQ(file.String("1", "Status", ""), "0");
  EXPECT_EQ(file.String("1", "Last_Run", ""), "10.03.2021");
  EXPECT_EQ(rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler"),
            rig.services.programPath);
  EXPECT_TRUE(rig.prompts.asked.isEmpty());
}

// A name that reads as a path still gives one log file in the log folder, the one the report
// view then shows.
TEST(SchedulerProgram, ATaskNameThatLooksLikeAPathKeepsItsLogInTheLogFolder) {
  SchedulerWindowRig rig;
  // One level deeper, so that a log that escaped two levels would still land in our folder.
  const std::string top = rig.folder;
  rig.folder = top + "/program";
  fs::create_directory(rig.folder);
  fs::rename(top + "/log", rig.folder + "/log");
  rig.services.folder = ProgramFolder(QByteArray::fromStdString(rig.folder));
  InstallConsoleScanner(rig.folder, ReadFile(SCHED_STANDIN));
  DetachedLauncher launcher;
  rig.services.launcher = &launcher;
  rig.clock.Set(QDateTime(QDate(2021, 3, 10), QTime(12, 30, 5)));
  WriteFile(rig.TaskFilePath(), TaskFile("12:30", "01.03.2021", "../../escape"));
  SchedulerProgram& program = rig.Start(false);

  auto* memo = program.Form().findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  ASSERT_NE(memo, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains(QStringLiteral("No viruses found")), 15000);
  const std::string rec = ReadFile(rig.folder + "/standin.rec");
  EXPECT_NE(rec.find("\n/log=log/%2E.%2F..%2Fescape.log\n"), std::string::npos) << rec;
  EXPECT_EQ(ReadFile(rig.folder + "/log/%2E.%2F..%2Fescape.log"),
            "Scanned /data/My Files\r\nNo viruses found\r\n");
  EXPECT_FALSE(fs::exists(top + "/escape.log"));
  std::size_t inLog = 0;
  for (const auto& entry : fs::recursive_directory_iterator(rig.folder + "/log")) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++inLog;
  }
  EXPECT_EQ(inLog, 2u);  // the system log and the task's
}

TEST(SchedulerProgram, ADefectiveConsoleScannerEndsTheStart) {
  SchedulerWindowRig rig;
  rig.clock.Set(QDateTime(QDate(2021, 3, 10), QTime(12, 30, 5)));
  WriteFile(rig.folder + "/vyr32c.sha256", std::string(64, '0') + "  vyr32c\n");
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  SchedulerProgram program(rig.services);
  EXPECT_FALSE(program.Start());
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Vyr32c.exe - is defective"));
  EXPECT_EQ(rig.prompts.asked[0].icon, Prompts::Icon::Error);
  EXPECT_EQ(ReadFile(rig.folder + "/log/system.log"),
            "10.03.2021 12:30:05 : Vyr32c.exe - is defective\r\n");
  EXPECT_FALSE(program.Runner().IsRunning());
  EXPECT_FALSE(fs::exists(rig.TaskFilePath()));
}

// The real program, started from another folder, with the stand-in beside it.
TEST(SchedulerProgram, TheRealProgramStartsADueTaskOnceInItsMinute) {
  const std::string folder = ProgramFolderWithStandIn();
  fs::copy_file(fs::path(VYR_BIN_DIR) / "scheduler", folder + "/scheduler");
  chmod((folder + "/scheduler").c_str(), 0755);

  // A minute with room to spare, so the task's minute cannot end during the test.
  QDateTime now = QDateTime::currentDateTime();
  if (now.time().second() > 35) {
    std::this_thread::sleep_for(std::chrono::milliseconds((61 - now.time().second()) * 1000));
    now = QDateTime::currentDateTime();
  }
  const QLocale c = QLocale::c();  // the program runs under LC_ALL=C.UTF-8
  const std::string time = now.toString(QStringLiteral("H:mm")).toStdString();
  WriteFile(folder + "/vyr32_sched.ini", TaskFile(time, c.toString(now.date().addDays(-3), QLocale::ShortFormat).toStdString()));

  QProcess scheduler;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  scheduler.setProcessEnvironment(env);
  scheduler.setWorkingDirectory(QStringLiteral("/"));
  scheduler.start(QString::fromStdString(folder + "/scheduler"), {});
  ASSERT_TRUE(scheduler.waitForStarted(10000));
  const std::string rec = folder + "/standin.rec";
  QTRY_VERIFY_WITH_TIMEOUT(fs::exists(rec), 15000);
  QTRY_VERIFY_WITH_TIMEOUT(ReadFile(rec).find("--\n") != std::string::npos, 5000);
  // Two more ticks in the same minute start nothing.
  QTest::qWait(2500);
  EXPECT_EQ(QDateTime::currentDateTime().toString(QStringLiteral("H:mm")).toStdString(), time);

  EXPECT_EQ(ReadFile(rec), folder + "\n/data/My Files\n/ALL\n/CC\n/AR\n/R\n/H0\n/sched:" +
                               std::to_string(scheduler.processId()) +
                               ":1\n/log=log/Nightly scan.log\n--\n");
  const ProfileSnapshot file = ProfileSnapshot::Read(folder + "/vyr32_sched.ini");
  EXPECT_EQ(file.String("1", "Status", ""), "0");
  EXPECT_EQ(file.String("1", "Last_Run", ""), c.toString(now.date(), QLocale::ShortFormat).toStdString());
  const std::string log = ReadFile(folder + "/log/system.log");
  EXPECT_NE(log.find(" : Scheduler started\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" : Start Tested /data/My Files\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" : Close Tested /data/My Files\r\n"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(folder + "/log/Nightly scan.log"), "Scanned /data/My Files\r\nNo viruses found\r\n");

  // SIGTERM, as the end of a desktop session sends it: the steps of a confirmed exit, then a
  // normal end.
  scheduler.terminate();
  ASSERT_TRUE(scheduler.waitForFinished(10000));
  EXPECT_EQ(scheduler.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(scheduler.exitCode(), 0);
  EXPECT_NE(ReadFile(folder + "/log/system.log").find("Scheduler stoped\r\n"), std::string::npos);
  const QByteArray errors = scheduler.readAllStandardError();
  EXPECT_FALSE(errors.contains("runtime error:")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.toStdString();
}

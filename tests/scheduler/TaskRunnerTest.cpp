/*
 * Drives a TaskRunner through a RunnerRig, using the rig's clock, task file store, recording
 * launcher, system log, report, sound recorder and list model. Each test writes a task file with
 * CRLF line ends, sets the fake clock and calls CheckDueTasks once per simulated tick. It then
 * checks the recorded launch calls, the exact system log text and the Status and Last_Run keys the
 * runner wrote back. Together the tests pin down when a task counts as due and how its launch
 * arguments are built. They also cover what a failed start leaves behind, how changed and
 * oversized task files are noticed, and what ShowTaskReport, RunTask and StopTask do.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/ProfileFile.h"
#include "tests/scheduler/RunnerRig.h"

using vyrtest::Crlf;
using vyrtest::WriteFile;

namespace {

// 10 March 2021 is a Wednesday.
QDateTime March(int day, int hour, int minute, int second = 0) {
  // The second defaults to 0, so March(10, 12, 30) is exactly 12:30:00 on the 10th.
  return QDateTime(QDate(2021, 3, day), QTime(hour, minute, second));
}

// Holds three daily (Type=1) tasks, not two. Tasks 1 and 2 are due at 12:30 and task 3 at 12:31.
// Each has Status=1 and a Last_Run years in the past, so each is pending. Task 2 has no Name, Path
// or Param, so it shows what the runner substitutes for them.
const char kTwoDailyTasks[] =
    "[Main]\nAll=3\n"
    "[1]\nCurrent_status=1\nName=Disk C\nDate=0\nType=1\nTime=12:30\nStart=05.03.2001\n"
    "Path=/data/My Files\nParam=/ALL /CC /AR  /R /H0\nLast_Run=07.11.1997\nStatus=1\n"
    "[2]\nCurrent_status=1\nDate=0\nType=1\nTime=12:30\nStart=05.03.2001\nLast_Run=07.11.1997\n"
    "Status=1\n"
    "[3]\nCurrent_status=1\nName=Later\nDate=0\nType=1\nTime=12:31\nStart=05.03.2001\n"
    "Last_Run=07.11.1997\nStatus=1\n";

}  // namespace

// At 12:30:01 both 12:30 tasks are launched in ascending task number, while task 3 must wait a
// minute.
TEST(TaskRunner, StartsEveryDueTaskOnceInNumberOrder) {
  RunnerRig rig(March(10, 12, 30, 1));
  WriteFile(rig.store.Path(), Crlf(kTwoDailyTasks));
  // This line is there before the tick and is expected to be gone from the report afterwards.
  rig.report.AppendReportLine("old text");

  rig.runner->CheckDueTasks();

  ASSERT_EQ(rig.launcher.calls.size(), 2u);
  const QByteArray folder = QByteArray::fromStdString(rig.folder);
  EXPECT_EQ(rig.launcher.calls[0].program, folder + "/vyr32c");
  EXPECT_EQ(rig.launcher.calls[0].folder, folder);
  // The argument order is Path, then the Param tokens, then /sched:4321:<task number>, then
  // /log=log/<Name>.log. The double space in Param yields no empty argument.
  EXPECT_EQ(rig.launcher.calls[0].arguments,
            (QList<QByteArray>{"/data/My Files", "/ALL", "/CC", "/AR", "/R", "/H0", "/sched:4321:1",
                               "/log=log/Disk C.log"}));
  // Without Path, Param and Name: the root, /R and report.txt.
  EXPECT_EQ(rig.launcher.calls[1].arguments,
            (QList<QByteArray>{"/", "/R", "/sched:4321:2", "/log=log/report.txt.log"}));
  // Each launch writes a Start line and a Close line, stamped with the fake clock's time, and task
  // 1's pair comes before task 2's.
  EXPECT_EQ(rig.SystemLog(), "10.03.2021 12:30:01 : Start Tested /data/My Files\r\n"
                             "10.03.2021 12:30:01 : Close Tested /data/My Files\r\n"
                             "10.03.2021 12:30:01 : Start Tested /\r\n"
                             "10.03.2021 12:30:01 : Close Tested /\r\n");
  // A launch leaves the log's time-stamp flag off. In the oversized-file test nothing starts and
  // the flag keeps its earlier value.
  EXPECT_FALSE(rig.log.TimeStamp());
  EXPECT_TRUE(rig.report.lines.isEmpty());
  const ProfileSnapshot file = rig.File();
  // A launch clears Status to 0 and stamps Last_Run with today in the day-first stored form. That
  // pair is what keeps the task from starting again today.
  for (const char* n : {"1", "2"}) {
    EXPECT_EQ(file.String(n, "Status", ""), "0") << n;
    EXPECT_EQ(file.String(n, "Last_Run", ""), "10.03.2021") << n;
  }
  EXPECT_EQ(file.String("3", "Status", ""), "1");

  // Later ticks of the minute, and a reload of the list the same day, start nothing.
  rig.clock.Set(March(10, 12, 30, 2));
  // Status=0 together with today's Last_Run holds through a reload and through the rest of the
  // minute, so the launch count stays at 2.
  rig.runner->CheckDueTasks();
  rig.list.Reload();
  rig.clock.Set(March(10, 12, 30, 59));
  rig.runner->CheckDueTasks();
  EXPECT_EQ(rig.launcher.calls.size(), 2u);

  rig.clock.Set(March(10, 12, 31, 0));
  rig.runner->CheckDueTasks();
  ASSERT_EQ(rig.launcher.calls.size(), 3u);
  // With no Path or Param the arguments are "/", "/R", then the /sched switch, so index 2 carries
  // task 3's number.
  EXPECT_EQ(rig.launcher.calls[2].arguments[2], "/sched:4321:3");
}

TEST(TaskRunner, ADailyTaskStartsAgainTheNextDayWithoutAReload) {
  RunnerRig rig(March(10, 8, 0));
  WriteFile(rig.store.Path(), Crlf("[Main]\nAll=1\n[1]\nCurrent_status=1\nName=D\nType=1\nDate=0\n"
                                   "Time=9:05\nStart=01.03.2021\nLast_Run=10.03.2021\nStatus=1\n"));
  // Last_Run already equals today, so Start leaves Status at 0 and the 9:05 tick that follows
  // launches nothing.
  rig.runner->Start();  // the start re-arms as a reload would: it ran today already
  rig.runner->Stop();
  EXPECT_EQ(rig.File().String("1", "Status", ""), "0");
  rig.clock.Set(March(10, 9, 5));
  rig.runner->CheckDueTasks();
  EXPECT_TRUE(rig.launcher.calls.empty());

  // Days 11 to 13 each see a midnight tick, which notices the date change and re-arms the task.
  // The 9:05:01 tick launches it and the 9:05:02 tick does not. So the count rises by exactly one
  // a day, for example to 3 on the 13th.
  for (int day = 11; day <= 13; ++day) {
    rig.clock.Set(March(day, 0, 0, 0));
    rig.runner->CheckDueTasks();  // the date changed between two ticks: re-armed
    rig.clock.Set(March(day, 9, 5, 1));
    rig.runner->CheckDueTasks();
    rig.clock.Set(March(day, 9, 5, 2));
    rig.runner->CheckDueTasks();
    EXPECT_EQ(rig.launcher.calls.size(), static_cast<std::size_t>(day - 10)) << day;
  }
  EXPECT_EQ(rig.File().String("1", "Last_Run", ""), "13.03.2021");
}

// The Start date is written in each locale's own short format, so the runner has to read it with
// the user's formats. Evening at 21:05 checks that the hour is taken as 24-hour clock time under
// every locale.
TEST(TaskRunner, ATaskAtFivePastNineStartsWhateverTheLocale) {
  for (const char* name : {"en_US", "ru_RU", "C"}) {
    const QLocale locale{QString::fromLatin1(name)};
    RunnerRig rig(March(10, 9, 4, 59), locale);
    // The same calendar date produces different text per locale, so the file's Start key differs
    // on each pass.
    const std::string start = locale.toString(QDate(2021, 3, 1), QLocale::ShortFormat).toStdString();
    WriteFile(rig.store.Path(),
              Crlf("[Main]\nAll=2\n"
                   "[1]\nCurrent_status=1\nName=Morning\nType=1\nDate=0\nTime=09:05\nStart=" + start +
                   "\nStatus=1\n"
                   "[2]\nCurrent_status=1\nName=Evening\nType=1\nDate=0\nTime=21:05\nStart=" + start +
                   "\nStatus=1\n"));
    rig.runner->CheckDueTasks();
    EXPECT_TRUE(rig.launcher.calls.empty()) << name;
    rig.clock.Set(March(10, 9, 5, 0));
    rig.runner->CheckDueTasks();
    ASSERT_EQ(rig.launcher.calls.size(), 1u) << name;
    EXPECT_EQ(rig.launcher.calls[0].arguments.last(), "/log=log/Morning.log") << name;
    rig.clock.Set(March(10, 21, 5, 0));
    rig.runner->CheckDueTasks();
    ASSERT_EQ(rig.launcher.calls.size(), 2u) << name;
    EXPECT_EQ(rig.launcher.calls[1].arguments.last(), "/log=log/Evening.log") << name;
    // The expected Last_Run comes from the rig's own formats, so its text follows the locale being
    // tested.
    EXPECT_EQ(rig.File().String("2", "Last_Run", ""),
              rig.formats.FormatStoredDate(QDate(2021, 3, 10)).toStdString())
        << name;
  }
}

// A start can fail in two ways. The launcher can refuse with an error message, or the scanner file
// in the rig folder can fail its digest check before the launcher is ever called, which is why
// that case expects zero calls.
TEST(TaskRunner, AFailedStartIsLoggedWithItsReasonAndNotRecordedAsARun) {
  struct Case {
    const char* what;
    bool breakScanner;
    ProgramLauncher::Result answer;
    const char* reasonLine;
  };
  const Case cases[] = {
      {"refused", false, {false, "Permission denied"},
       "10.03.2021 12:30:00 : Start failed /data (Permission denied)\r\n"},
      {"defective", true, {true, {}},
       "10.03.2021 12:30:00 : Start failed /data (vyr32c is defective: its digest does not match)\r\n"},
  };
  for (const Case& c : cases) {
    RunnerRig rig(March(10, 12, 30));
    // Overwriting vyr32c changes its contents, and the expected log line reports that its digest
    // does not match.
    if (c.breakScanner) vyrtest::WriteFile(rig.folder + "/vyr32c", "#!/bin/sh\necho changed\n");
    rig.launcher.answer = c.answer;
    WriteFile(rig.store.Path(),
              Crlf("[Main]\nAll=1\n[1]\nCurrent_status=1\nName=T\nType=1\nDate=0\nTime=12:30\n"
                   "Start=01.03.2021\nPath=/data\nLast_Run=09.03.2021\nStatus=1\n"));
    rig.runner->CheckDueTasks();
    EXPECT_EQ(rig.launcher.calls.size(), c.breakScanner ? 0u : 1u) << c.what;
    EXPECT_EQ(rig.SystemLog(), std::string("10.03.2021 12:30:00 : Start Tested /data\r\n") + c.reasonLine)
        << c.what;
    EXPECT_EQ(rig.File().String("1", "Status", ""), "0") << c.what;  // no retry every second
    // Last_Run keeps its old date, so the failed start is not counted as a run.
    EXPECT_EQ(rig.File().String("1", "Last_Run", ""), "09.03.2021") << c.what;
    EXPECT_FALSE(rig.log.TimeStamp());
    // A second tick in the same second must not try again, because Status is already 0.
    rig.runner->CheckDueTasks();
    EXPECT_EQ(rig.launcher.calls.size(), c.breakScanner ? 0u : 1u) << c.what;
  }
}

TEST(TaskRunner, AnUnreadableStartDateIsLoggedOnceARun) {
  RunnerRig rig(March(10, 12, 30));
  WriteFile(rig.store.Path(),
            Crlf("[Main]\nAll=1\n[1]\nCurrent_status=1\nName=Odd\nType=1\nDate=0\nTime=12:30\n"
                 "Start=soon\nStatus=1\n"));
  // The flag is switched off first so that afterwards the test can see the runner put back the
  // value it found.
  rig.log.SetTimeStamp(false);
  rig.runner->CheckDueTasks();
  rig.clock.Set(March(10, 12, 30, 1));
  rig.runner->CheckDueTasks();
  EXPECT_TRUE(rig.launcher.calls.empty());
  // Two ticks produce only one log line. Status stays 1 and nothing is launched, because the date
  // "soon" cannot be read.
  EXPECT_EQ(rig.SystemLog(),
            "10.03.2021 12:30:00 : Task 1 \"Odd\" not started: its start date \"soon\" cannot be read\r\n");
  EXPECT_FALSE(rig.log.TimeStamp());  // as it was
  EXPECT_EQ(rig.File().String("1", "Status", ""), "1");
}

TEST(TaskRunner, TheNoticeAppendsTheTaskLog) {
  RunnerRig rig(March(10, 12, 30));
  // Section 2 has no Name, so its log is the report.txt.log the runner names for such tasks. Tasks
  // 1 and 2 carry only the keys the report needs.
  WriteFile(rig.store.Path(), Crlf("[Main]\nAll=2\n[1]\nName=Disk C\n[2]\nStatus=0\n"));
  WriteFile(rig.folder + "/log/Disk C.log", "first\r\nsecond \xD0\x94\r\n\r\nlast");
  WriteFile(rig.folder + "/log/report.txt.log", "nameless\n");
  rig.list.Reload();
  rig.report.AppendReportLine("kept");

  rig.runner->ShowTaskReport(1);
  // The CRLF-separated file becomes one report line per line, decoded as UTF-8. The empty line is
  // kept and a final line without a terminator still counts, after the earlier "kept".
  EXPECT_EQ(rig.report.lines, (QStringList{"kept", "first", QString::fromUtf8("second \xD0\x94"), "", "last"}));
  rig.runner->ShowTaskReport(0);
  // Task numbers 0 and 3 lie outside the two tasks and add nothing, so the report stays at 5
  // lines.
  rig.runner->ShowTaskReport(3);
  EXPECT_EQ(rig.report.lines.size(), 5);
  rig.runner->ShowTaskReport(2);  // the log the runner named for a task without a name
  EXPECT_EQ(rig.report.lines.last(), "nameless");
  rig.runner->ShowTaskReport(1);  // a second notice shows the log again
  // The report only grows and is never cleared: 5 lines, plus "nameless", plus the 4 lines of Disk
  // C again, gives 10.
  EXPECT_EQ(rig.report.lines.size(), 10);
  EXPECT_EQ(rig.report.clears, 0);

  std::filesystem::remove(rig.folder + "/log/Disk C.log");
  // Once the log file is gone, showing the report throws instead of adding nothing.
  EXPECT_THROW(rig.runner->ShowTaskReport(1), std::runtime_error);
}

TEST(TaskRunner, RunAndStopTaskSwitchTheTaskWithTheirSounds) {
  RunnerRig rig(March(10, 12, 30));
  WriteFile(rig.store.Path(), Crlf("[Main]\nAll=1\n[1]\nName=T\nCurrent_status=1\nLast_Run=09.03.2021\n"));
  rig.list.Reload();
  int reloads = 0;
  QObject::connect(rig.runner.get(), &TaskRunner::ListReloaded, [&reloads] { ++reloads; });

  // StopTask writes Current_status=0 and reloads the list. The reload re-arms Status because
  // Last_Run is yesterday.
  rig.runner->StopTask(1);
  EXPECT_EQ(rig.File().String("1", "Current_status", ""), "0");
  EXPECT_EQ(rig.list.Row(1)->currentStatus, 0);
  EXPECT_EQ(rig.File().String("1", "Status", ""), "1");  // the reload re-armed it
  rig.state.soundOn = false;
  // With sound off before RunTask, only StopTask's sound is recorded. Each command emits
  // ListReloaded once, so the total is 2.
  rig.runner->RunTask(1);
  EXPECT_EQ(rig.File().String("1", "Current_status", ""), "1");
  EXPECT_EQ(rig.sounds.played, (std::vector<SoundEvent>{SoundEvent::Stop}));
  EXPECT_EQ(reloads, 2);

  // A number with no row must not create a section in the file.
  rig.runner->RunTask(2);  // no such row
  EXPECT_FALSE(rig.File().HasSection("2"));
}

// Section 2 is missing. The runner still has to reach section 3, the only task due at 12:30.
TEST(TaskRunner, ATaskAfterAGapInTheSectionsStarts) {
  RunnerRig rig(March(10, 12, 30));
  WriteFile(rig.store.Path(),
            Crlf("[Main]\nAll=3\n"
                 "[1]\nCurrent_status=1\nName=One\nType=1\nDate=0\nTime=12:31\nStart=01.03.2021\nStatus=1\n"
                 "[3]\nCurrent_status=1\nName=Three\nType=1\nDate=0\nTime=12:30\nStart=01.03.2021\n"
                 "Status=1\n"));
  rig.runner->CheckDueTasks();
  ASSERT_EQ(rig.launcher.calls.size(), 1u);
  EXPECT_EQ(rig.launcher.calls[0].arguments[2], "/sched:4321:3");
  EXPECT_EQ(rig.File().String("3", "Last_Run", ""), "10.03.2021");
}

namespace {

// Ends at "Time=", so appending "12:30\n" or "12:31\n" gives texts of equal length. That equal
// length is what allows a same-size rewrite in place.
const char kOneTaskAt[] =
    "[Main]\nAll=1\n[1]\nCurrent_status=1\nName=T\nType=1\nDate=0\nStart=01.03.2021\nStatus=1\nTime=";

// Rewrites the file in place: the same inode, and the same size when the text has it.
void WriteInPlace(const std::string& path, const std::string& bytes) {
  // Opening with in|out and no truncation overwrites the existing bytes from the start and keeps
  // the same inode.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(TaskRunner, EveryChangeOfTheTaskFileIsSeenAtTheNextTick) {
  RunnerRig rig(March(10, 12, 30));
  const std::string path = rig.store.Path();
  WriteFile(path, Crlf(kOneTaskAt + std::string("12:31\n")));
  rig.runner->CheckDueTasks();
  EXPECT_TRUE(rig.launcher.calls.empty());

  // The same size, in place, right after the tick read it.
  WriteInPlace(path, Crlf(kOneTaskAt + std::string("12:30\n")));
  // A same-size change made within the same second as the previous read must still be picked up.
  rig.runner->CheckDueTasks();
  ASSERT_EQ(rig.launcher.calls.size(), 1u);
  rig.runner->CheckDueTasks();  // the runner's own record is seen: not pending any more
  EXPECT_EQ(rig.launcher.calls.size(), 1u);

  // A file that was read long after its last change, then changed in place at the same size.
  WriteFile(path, Crlf(kOneTaskAt + std::string("12:31\n")));
  // Sleeping 2.1 s puts more than two seconds between the write and the next read, so that read
  // happens long after the file's last change.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  rig.runner->CheckDueTasks();
  rig.runner->CheckDueTasks();
  EXPECT_EQ(rig.launcher.calls.size(), 1u);
  // Every text written here has Status=1 and no Last_Run, so each rewrite makes the task pending
  // again even though the clock stays at 12:30:00.
  WriteInPlace(path, Crlf(kOneTaskAt + std::string("12:30\n")));
  rig.runner->CheckDueTasks();
  EXPECT_EQ(rig.launcher.calls.size(), 2u);

  // Replaced by another file, as an editor saves.
  WriteFile(path + ".new", Crlf(kOneTaskAt + std::string("12:30\n")));
  // The rename puts a different file, with a new inode, at the same path.
  std::filesystem::rename(path + ".new", path);
  rig.runner->CheckDueTasks();
  EXPECT_EQ(rig.launcher.calls.size(), 3u);
}

TEST(TaskRunner, ATooLargeTaskFileIsNotReadNorWrittenAndLoggedOnce) {
  RunnerRig rig(March(10, 12, 30));
  const std::string path = rig.store.Path();
  // A due task, then one line that takes the file past the limit.
  const std::string task = Crlf(kOneTaskAt + std::string("12:30\n"));
  // Shifting 17 left by 20 bits gives 17,825,792 bytes of 'x', which puts the file over the 16 MB
  // named in the log line.
  const std::string junk = task + "Junk=" + std::string(17u << 20, 'x') + "\r\n";
  WriteFile(path, junk);
  // Three ticks within the same minute produce a single log line, and no launch happens even
  // though the task inside is due.
  for (int second = 0; second < 3; ++second) {
    rig.clock.Set(March(10, 12, 30, second));
    rig.runner->CheckDueTasks();
  }
  EXPECT_TRUE(rig.launcher.calls.empty());
  EXPECT_EQ(rig.SystemLog(),
            "10.03.2021 12:30:00 : No task started: the task file is too large (over 16 MB)\r\n");
  EXPECT_TRUE(rig.log.TimeStamp());  // as it was

  // What the window does with it: an empty list, and no command writes over the file.
  rig.list.Reload();
  EXPECT_EQ(rig.list.Row(1), nullptr);
  EXPECT_TRUE(rig.store.LoadTasks().empty());
  EXPECT_THROW(rig.store.SaveTasks({ScheduledTask{}}), TaskStoreError);
  EXPECT_THROW(rig.store.DeleteTask(1, Languages::English), TaskStoreError);
  EXPECT_THROW(rig.store.SaveSoundSetting(false), TaskStoreError);
  // ReadMainSettings writes back any keys that are absent. Here the file's bytes must stay exactly
  // as they were.
  rig.store.ReadMainSettings();
  EXPECT_EQ(vyrtest::ReadFile(path), junk);

  // Small again: read, and a later excess is logged again.
  WriteFile(path, task);
  rig.clock.Set(March(10, 12, 30, 5));
  rig.runner->CheckDueTasks();
  EXPECT_EQ(rig.launcher.calls.size(), 1u);
  WriteFile(path, junk);
  rig.runner->CheckDueTasks();
  const std::string log = rig.SystemLog();
  // The expected 4 lines are the first too-large line, the Start and Close pair, and the too-large
  // line for the second growth.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;  // with the two lines of the start
}

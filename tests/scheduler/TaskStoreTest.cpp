/*
 * Checks TaskStore, which reads and writes the scheduler's INI task file. The fixture gives each
 * test a temporary folder, a fake clock at 10 March 2021 10:00 and Russian day-first formats. Each
 * test writes raw CRLF text, calls store methods and inspects the file through ProfileSnapshot or
 * byte for byte. The cases cover main settings and their write-back, the different defaults of
 * LoadTasks and LoadTasksForDueCheck, gaps and damaged All counts, renumbering in SaveTasks and
 * DeleteTask, how Status follows Last_Run, dates under two-digit-year formats, and the Param
 * switch text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "scheduler/core/TaskParam.h"
#include "scheduler/core/TaskStore.h"
#include "support/TestFolders.h"
#include "tests/scheduler/SchedulerFakes.h"

using vyrtest::ReadFile;
using vyrtest::Crlf;
using vyrtest::WriteFile;

namespace {

// store_ is declared after clock_ and formats_ and members are built in declaration order, so both
// already exist when the store is constructed with them.
class TaskStoreTest : public testing::Test {
 protected:
  TaskStoreTest()
      : folder_(vyrtest::MakeTempDir()),
        clock_(QDateTime(QDate(2021, 3, 10), QTime(10, 0))),
        formats_(QLocale(QStringLiteral("ru_RU"))),
        store_(folder_ + "/vyr32_sched.ini", clock_, formats_) {}

  std::string File() const { return ReadFile(store_.Path()); }
  void Write(const std::string& text) { WriteFile(store_.Path(), Crlf(text)); }
  ProfileSnapshot Snapshot() const { return ProfileSnapshot::Read(store_.Path()); }

  std::string folder_;
  FakeClock clock_;
  UserFormats formats_;
  TaskStore store_;
};

// The type picks which field receives the value: 1 sets date, 2 sets week, and any other type sets
// day. All other fields are fixed so that a test changes only what it sets.
ScheduledTask Task(std::string name, int type, int value) {
  ScheduledTask t;
  t.name = std::move(name);
  t.type = type;
  (type == 1 ? t.date : type == 2 ? t.week : t.day) = value;
  t.time = "12:30";
  t.start = "05.03.2001";
  t.path = "/data";
  t.param = "/R /H0";
  t.lastRun = "07.11.1997";
  return t;
}

}  // namespace

TEST_F(TaskStoreTest, TheDesignedStepsLeaveTheExampleFile) {
  // With no file yet, this read is what creates the file.
  store_.ReadMainSettings();  // first start: no file yet
  store_.SaveDefaults(Languages::Russian, true);

  ScheduledTask disk = Task("Disk C", 1, 0);
  disk.path = "C:\\";
  // All files, cure-or-delete and the true flag encode as "/ALL /CC /AR  /R /H0", as the expected
  // text shows.
  disk.param = EncodeParam({TaskSwitches::Files::All, TaskSwitches::Infected::CureOrDelete, true});
  // The Russian never-run placeholder is stored as 07.11.1997. That date is before the clock's
  // day, so RefreshPendingFlags gives both tasks Status=1.
  disk.lastRun = TaskStore::NeverRunPlaceholder(Languages::Russian);
  ScheduledTask weekly = Task("Weekly D", 2, 5);
  weekly.time = "20:00";
  weekly.path = "D:\\";
  weekly.param = EncodeParam({TaskSwitches::Files::Programs, TaskSwitches::Infected::TestOnly, false});
  weekly.lastRun = TaskStore::NeverRunPlaceholder(Languages::Russian);
  store_.SaveTasks({disk, weekly});
  store_.SetTaskEnabled(2, false);
  store_.RefreshPendingFlags();

  // The profile layer writes no blank line between sections; every other byte is the example's.
  EXPECT_EQ(File(), Crlf("[Main]\n"
                         "Language=2\n"
                         "All=2\n"
                         "Sound=1\n"
                         "Start=1\n"
                         "[1]\n"
                         "Current_status=1\n"
                         "Name=Disk C\n"
                         "Date=0\n"
                         "Type=1\n"
                         "Time=12:30\n"
                         "Start=05.03.2001\n"
                         "Path=C:\\\n"
                         "Param=/ALL /CC /AR  /R /H0\n"
                         "Last_Run=07.11.1997\n"
                         "Status=1\n"
                         "[2]\n"
                         "Current_status=0\n"
                         "Name=Weekly D\n"
                         "Week=5\n"
                         "Type=2\n"
                         "Time=20:00\n"
                         "Start=05.03.2001\n"
                         "Path=D:\\\n"
                         "Param=/EXE  /R /H0\n"
                         "Last_Run=07.11.1997\n"
                         "Status=1\n"));

  // Tasks are numbered from 1 in section order, so tasks[1] is task 2, the one SetTaskEnabled
  // switched off.
  const auto tasks = store_.LoadTasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[1].number, 2);
  EXPECT_EQ(tasks[1].name, "Weekly D");
  EXPECT_EQ(tasks[1].week, 5);
  EXPECT_EQ(tasks[1].currentStatus, 0);
  EXPECT_EQ(tasks[0].status, 1);
}

TEST_F(TaskStoreTest, MainSettingsAndWhatTheyWriteBack) {
  struct Case {
    const char* file;
    bool start, sound;
    std::optional<LanguageId> language;
    const char* after;
  };
  // An empty file gets every key written with the values in use. Lower-case section and key names
  // are matched, their values kept and the missing keys appended. Language=0, Sound=on and All=x
  // are rewritten, while Start=0x1 is kept and read as true. An unknown Language=9 yields no
  // language and leaves the file unchanged.
  const Case cases[] = {
      // Absent keys are written with the values this start runs with.
      {"", true, true, Languages::English, "[Main]\nLanguage=1\nAll=0\nSound=1\nStart=1\n"},
      {"[Main]\nLanguage=2\nAll=2\nSound=0\nStart=0\n", false, false, Languages::Russian,
       "[Main]\nLanguage=2\nAll=2\nSound=0\nStart=0\n"},
      {"[main]\nLANGUAGE=3\nsound=7\n", true, true, Languages::Ukrainian,
       "[main]\nLANGUAGE=3\nsound=7\nAll=0\nStart=1\n"},
      {"[Main]\nLanguage=0\nSound=on\nStart=0x1\nAll=x\n", true, true, Languages::English,
       "[Main]\nLanguage=1\nSound=1\nStart=0x1\nAll=0\n"},
      {"[Main]\nLanguage=9\nAll=0\nSound=1\nStart=1\n", true, true, std::nullopt,
       "[Main]\nLanguage=9\nAll=0\nSound=1\nStart=1\n"},
  };
  for (const Case& c : cases) {
    Write(c.file);
    const MainSettings s = store_.ReadMainSettings();
    EXPECT_EQ(s.startWithWindows, c.start) << c.file;
    EXPECT_EQ(s.soundOn, c.sound) << c.file;
    EXPECT_EQ(s.language, c.language) << c.file;
    EXPECT_EQ(File(), Crlf(c.after)) << c.file;
    // The second start finds what the first ran with.
    const MainSettings again = store_.ReadMainSettings();
    EXPECT_EQ(again.startWithWindows, c.start) << c.file;
    EXPECT_EQ(again.soundOn, c.sound) << c.file;
  }
}

TEST_F(TaskStoreTest, LoadingUsesTheListDefaultsAndKeysInAnyCase) {
  // Keys are matched whatever their case. Section 1 has no Current_status, Week or Path, so the
  // defaults apply.
  Write("[Main]\nAll=2\n[1]\nNAME=Plain\nstatus=1\nTYPE=2\nTime=9:05\n[2]\nCURRENT_STATUS=0\n");
  const auto tasks = store_.LoadTasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].name, "Plain");
  EXPECT_EQ(tasks[0].currentStatus, 1);  // absent: shown enabled
  EXPECT_EQ(tasks[0].status, 1);
  EXPECT_EQ(tasks[0].type, 2);
  EXPECT_EQ(tasks[0].week, 0);
  EXPECT_EQ(tasks[0].path, "");
  EXPECT_EQ(tasks[1].currentStatus, 0);

  // The due check reads the same file with its own defaults: without Current_status a task
  // takes no part.
  const auto due = store_.LoadTasksForDueCheck();
  // The two loaders differ only in their defaults. A task missing Current_status is disabled for
  // the due check, with week 1, path "/" and param "/R".
  EXPECT_EQ(due[0].currentStatus, 0);
  EXPECT_EQ(due[0].week, 1);
  EXPECT_EQ(due[0].path, "/");
  EXPECT_EQ(due[0].param, "/R");
}

TEST_F(TaskStoreTest, AGapInTheSectionsIsADefaultTaskAndNoSaveDropsTheTasksAfterIt) {
  Write("[Main]\nAll=3\n[1]\nCurrent_status=1\nName=One\nType=1\nDate=0\nTime=12:30\n"
        "Start=05.03.2001\nLast_Run=07.11.1997\nStatus=1\n"
        "[3]\nCurrent_status=1\nName=Three\nType=1\nDate=0\nTime=12:30\nStart=05.03.2001\n"
        "Path=/three\nLast_Run=09.03.2021\nStatus=1\n");
  std::vector<ScheduledTask> list = store_.LoadTasks();
  ASSERT_EQ(list.size(), 3u);
  // The missing section 2 becomes a default task in the list, so numbers after the gap keep their
  // place.
  EXPECT_EQ(list[1].name, "");
  EXPECT_EQ(list[1].currentStatus, 1);  // the list's defaults
  EXPECT_EQ(list[2].name, "Three");
  const auto due = store_.LoadTasksForDueCheck();
  ASSERT_EQ(due.size(), 3u);
  EXPECT_EQ(due[1].currentStatus, 0);  // the due check's defaults: takes no part
  EXPECT_EQ(due[2].path, "/three");

  // Task 1 edited and the list saved back: task 3 stays, with its number.
  list[0].time = "13:00";
  // Saving the three-row list keeps All=3 and leaves task 3's name, Last_Run and path as they
  // were.
  store_.SaveTasks(list);
  ProfileSnapshot file = Snapshot();
  EXPECT_EQ(file.Int("Main", "All", -1), 3);
  EXPECT_EQ(file.String("1", "Time", ""), "13:00");
  EXPECT_EQ(file.String("3", "Name", ""), "Three");
  EXPECT_EQ(file.String("3", "Last_Run", ""), "09.03.2021");
  EXPECT_EQ(file.String("3", "Path", ""), "/three");

  // Deleting task 1 of a file with a gap keeps the others.
  Write("[Main]\nAll=3\n[1]\nName=One\n[3]\nName=Three\n");
  // Deleting task 1 moves the last section, 3, into number 1, drops section 3 and lowers All from
  // 3 to 2.
  store_.DeleteTask(1, Languages::English);
  file = Snapshot();
  EXPECT_EQ(file.Int("Main", "All", -1), 2);
  EXPECT_EQ(file.String("1", "Name", ""), "Three");
  EXPECT_FALSE(file.HasSection("3"));
}

TEST_F(TaskStoreTest, ADamagedCountGoesNoFurtherThanTheHighestSection) {
  Write("[Main]\nAll=2000000000\nLanguage=1\n[1]\nName=One\nLast_Run=01.03.2021\n"
        "[2]\nName=Two\n[4]\nName=Four\n[99999]\nName=Not a task\n");
  // All is limited by the task sections present. Sections 1, 2 and 4 plus the gap at 3 give 4
  // tasks, and section [99999] is not counted.
  const auto tasks = store_.LoadTasks();
  ASSERT_EQ(tasks.size(), 4u);
  EXPECT_EQ(tasks[3].name, "Four");
  EXPECT_EQ(store_.LoadTasksForDueCheck().size(), 4u);
  // The limited count still covers task 1, whose Last_Run of 1 March is before today, so its
  // Status becomes 1.
  store_.RefreshPendingFlags();
  EXPECT_EQ(Snapshot().String("1", "Status", ""), "1");

  // A save erases every old task section that exists; a section beyond the task numbers stays.
  store_.SaveTasks({Task("New", 1, 0)});
  const ProfileSnapshot file = Snapshot();
  EXPECT_EQ(file.Int("Main", "All", -1), 1);
  EXPECT_EQ(file.String("1", "Name", ""), "New");
  EXPECT_FALSE(file.HasSection("2"));
  EXPECT_FALSE(file.HasSection("4"));
  EXPECT_TRUE(file.HasSection("99999"));

  // A count below the sections present still counts.
  Write("[Main]\nAll=2\n[1]\nName=One\n[2]\nName=Two\n[3]\nName=Three\n");
  EXPECT_EQ(store_.LoadTasks().size(), 2u);

  Write("[Main]\nAll=2000000000\n[1]\nName=One\n[2]\nName=Two\n");
  // The huge count is first limited to the two sections present, so after the delete All is 1 and
  // the former task 2 is now task 1.
  store_.DeleteTask(1, Languages::English);
  EXPECT_EQ(Snapshot().Int("Main", "All", -1), 1);
  EXPECT_EQ(Snapshot().String("1", "Name", ""), "Two");
}

TEST_F(TaskStoreTest, SavingRewritesEverySection) {
  // The second save must remove sections left over from the first. Here three sections become two,
  // so section 3 has to go.
  store_.SaveTasks({Task("A", 3, 31), Task("B", 1, -1), Task("C", 2, 7)});
  ScheduledTask changed = Task("A2", 2, 3);
  changed.currentStatus = 2;  // neither 0 nor 1: disabled
  changed.name = "A2";
  changed.time = " 09:05 ";
  ScheduledTask untyped = Task("X", 5, 0);
  store_.SaveTasks({changed, untyped});

  const ProfileSnapshot file = Snapshot();
  EXPECT_EQ(file.Int("Main", "All", -1), 2);
  EXPECT_FALSE(file.HasSection("3"));
  // A saved section has a fixed key order: Current_status, Name, the recurrence key, Type, Time,
  // Start, Path, Param, Last_Run. SaveTasks writes no Status.
  EXPECT_EQ(file.KeyNames("1"), (std::vector<std::string>{"Current_status", "Name", "Week", "Type", "Time",
                                                          "Start", "Path", "Param", "Last_Run"}));
  // A Current_status of 2 is written as 0, and the Time value has its surrounding spaces removed.
  EXPECT_EQ(file.String("1", "Current_status", ""), "0");
  EXPECT_EQ(file.String("1", "Week", ""), "3");
  EXPECT_FALSE(file.Value("1", "Day"));  // the former recurrence's key is gone
  EXPECT_EQ(file.String("1", "Time", ""), "09:05");
  // Type 5 writes neither a recurrence key nor a Type key.
  EXPECT_EQ(file.KeyNames("2"), (std::vector<std::string>{"Current_status", "Name", "Time", "Start",
                                                          "Path", "Param", "Last_Run"}));
}

TEST_F(TaskStoreTest, ASaveKeepsAStartTheRunnerRecordedSinceTheListWasRead) {
  store_.SaveTasks({Task("Ran", 1, 0), Task("Edited", 1, 0), Task("Other", 1, 0)});
  std::vector<ScheduledTask> list = store_.LoadTasks();
  // Meanwhile the runner starts tasks 1 and 2.
  store_.MarkTaskLaunched(1);
  store_.MarkTaskLaunched(2);
  // The editor saves task 2 anew (never-run date) and the list goes back whole.
  list[1].ResetLastRun(TaskStore::NeverRunPlaceholder(Languages::Russian));
  list[1].time = "13:00";
  store_.SaveTasks(list);

  const ProfileSnapshot file = Snapshot();
  // Task 1 keeps the file's later date. Task 2 takes the reset placeholder instead, because
  // ResetLastRun overrides the file.
  EXPECT_EQ(file.String("1", "Last_Run", ""), "10.03.2021");
  EXPECT_EQ(file.String("2", "Last_Run", ""), "07.11.1997");
  EXPECT_EQ(file.String("3", "Last_Run", ""), "07.11.1997");

  // A list whose date is later than the file's writes its own.
  list = store_.LoadTasks();
  // The file is pushed back to 1 March, so now the list holds the later date, 10 March, and that
  // date is the one saved.
  WriteProfileString(store_.Path(), "1", "Last_Run", "01.03.2021");
  store_.SaveTasks(list);
  EXPECT_EQ(Snapshot().String("1", "Last_Run", ""), "10.03.2021");
}

TEST_F(TaskStoreTest, PendingFlagsFollowTheLastRun) {
  struct Case {
    const char* lastRun;  // nullptr: no key
    const char* statusBefore;
    const char* statusAfter;  // nullptr: no key
  };
  // Status becomes 0 when today's date text appears anywhere in Last_Run. It becomes 1 when the
  // date is earlier or cannot be read. It is left unchanged when the date is in the future or the
  // value is empty, and no Status key is created when Last_Run is absent.
  const Case cases[] = {
      {"10.03.2021", "1", "0"},        // started today
      {"x 10.03.2021 y", "1", "0"},    // today's text anywhere within
      {"09.03.2021", "0", "1"},        // yesterday: pending again
      {"07.11.1997", nullptr, "1"},    // the never-run date
      {"11/07/1997", "0", "1"},        // the English never-run date under a day-first format
      {"garbage", "0", "1"},           // unreadable: as never run
      {"11.03.2021", "0", "0"},        // in the future: unchanged
      {"", "0", "0"},                  // empty: unchanged
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::string text = "[Main]\nAll=1\n[1]\nName=T\n";
    // A null pointer in a case leaves that key out, so the table covers missing keys too.
    if (c.lastRun) text += std::string("Last_Run=") + c.lastRun + "\n";
    if (c.statusBefore) text += std::string("Status=") + c.statusBefore + "\n";
    Write(text);
    store_.RefreshPendingFlags();
    EXPECT_EQ(Snapshot().Value("1", "Status"),
              c.statusAfter ? std::optional<std::string>(c.statusAfter) : std::nullopt)
        << (c.lastRun ? c.lastRun : "(none)");
  }
}

TEST_F(TaskStoreTest, UnderATwoDigitYearFormatDatesAreComparedAsDatesAndStoredInFull) {
  const UserFormats american{QLocale(QStringLiteral("en_US"))};
  FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
  // This second store uses the same path with an American clock and formats, so Write and Snapshot
  // from the fixture still reach its file.
  TaskStore store(store_.Path(), clock, american);
  struct Case {
    const char* lastRun;
    const char* statusAfter;
  };
  // The clock reads 13 December 2026. Both "12/13/26" and "12/13/2026" count as today. "1/1/31" is
  // read as 2031, so it is in the future and Status keeps 9.
  const Case cases[] = {
      {"12/13/26", "0"},    // today, as files written before the change hold it
      {"12/13/2026", "0"},  // today, as it is written now
      {"12/12/26", "1"},
      {"1/1/31", "9"},      // 2031: ahead, unchanged
      {"11/07/1997", "1"},
  };
  for (const Case& c : cases) {
    Write(std::string("[Main]\nAll=1\n[1]\nName=T\nStatus=9\nLast_Run=") + c.lastRun + "\n");
    store.RefreshPendingFlags();
    EXPECT_EQ(Snapshot().String("1", "Status", ""), c.statusAfter) << c.lastRun;
  }

  store.MarkTaskLaunched(1);
  // Under a two-digit-year short format the stored date still has four digits.
  EXPECT_EQ(Snapshot().String("1", "Last_Run", ""), "12/13/2026");
  WriteProfileString(store_.Path(), "1", "Status", "1");
  store.RefreshPendingFlags();
  EXPECT_EQ(Snapshot().String("1", "Status", ""), "0");
}

TEST_F(TaskStoreTest, DeletingATaskGivesItsNumberToTheLast) {
  Write("[Main]\nLanguage=2\nAll=3\nSound=0\nStart=0\n"
        "[1]\nName=One\nType=1\nDate=0\n"
        "[2]\nName=Two\nType=2\nWeek=3\n"
        "[3]\nName=Three\nType=3\nDay=31\nTime=08:00\nStart=01.01.2021\nPath=/x y\nParam=/R\n"
        "Last_Run=09.03.2021\nCurrent_status=0\n");
  const std::string before = File();
  // Numbers 0, -1 and 4 lie outside the three tasks and must leave the bytes untouched.
  for (int outside : {0, 4, -1}) store_.DeleteTask(outside, Languages::English);
  EXPECT_EQ(File(), before);

  store_.DeleteTask(2, Languages::English);
  ProfileSnapshot file = Snapshot();
  EXPECT_EQ(file.Int("Main", "All", -1), 2);
  EXPECT_FALSE(file.HasSection("3"));
  // The last section is copied into the freed number 2 with all its keys. Task 2's old Week key is
  // not carried over.
  EXPECT_EQ(file.String("2", "Name", ""), "Three");
  EXPECT_EQ(file.String("2", "Day", ""), "31");
  EXPECT_FALSE(file.Value("2", "Week"));
  EXPECT_EQ(file.String("2", "Last_Run", ""), "09.03.2021");
  EXPECT_EQ(file.String("2", "Path", ""), "/x y");
  EXPECT_EQ(file.String("2", "Status", ""), "1");  // absent: moved as pending
  EXPECT_EQ(file.String("2", "Current_status", ""), "0");
  EXPECT_EQ(file.String("1", "Name", ""), "One");

  // Deleting the last task just removes its section, with nothing to move.
  store_.DeleteTask(2, Languages::English);  // the last one: just removed
  file = Snapshot();
  EXPECT_EQ(file.Int("Main", "All", -1), 1);
  EXPECT_FALSE(file.HasSection("2"));
  EXPECT_EQ(file.String("1", "Name", ""), "One");
}

TEST_F(TaskStoreTest, DeletingTheOnlyTaskKeepsTheSettings) {
  Write("[Main]\nLanguage=2\nAll=1\nSound=0\nStart=0\nOther=x\n[1]\nName=Only\n[Stray]\nA=b\n");
  store_.DeleteTask(1, Languages::Ukrainian);
  // The file is rebuilt with only Main's known keys. Language comes from the argument (Ukrainian
  // is 3), All becomes 0, Sound and Start are kept, and the Other key and [Stray] section are
  // dropped.
  EXPECT_EQ(File(), Crlf("[Main]\nLanguage=3\nAll=0\nSound=0\nStart=0\n"));
  const MainSettings s = store_.ReadMainSettings();
  EXPECT_FALSE(s.soundOn);
  EXPECT_FALSE(s.startWithWindows);

  // With no task at all the file is written anew the same way.
  std::filesystem::remove(store_.Path());
  store_.DeleteTask(1, Languages::English);
  // With no file there are no Sound or Start values to keep, so only Language and All are written.
  EXPECT_EQ(File(), Crlf("[Main]\nLanguage=1\nAll=0\n"));
}

TEST_F(TaskStoreTest, SingleKeyOperations) {
  Write("[Main]\nAll=1\n[1]\nName=T\nStatus=1\n");
  store_.SetTaskEnabled(1, false);
  store_.ClearPendingFlag(1);
  store_.SaveDefaults(Languages::Ukrainian, false);
  store_.SaveSoundSetting(false);
  ProfileSnapshot file = Snapshot();
  EXPECT_EQ(file.String("1", "Current_status", ""), "0");
  EXPECT_EQ(file.String("1", "Status", ""), "0");
  EXPECT_EQ(file.String("Main", "Language", ""), "3");
  EXPECT_EQ(file.String("Main", "Start", ""), "0");
  EXPECT_EQ(file.String("Main", "Sound", ""), "0");
  // None of the single-key writes creates Last_Run. Only MarkTaskLaunched does, writing today's
  // date in the day-first form.
  EXPECT_FALSE(file.Value("1", "Last_Run"));
  store_.MarkTaskLaunched(1);
  EXPECT_EQ(Snapshot().String("1", "Last_Run", ""), "10.03.2021");
}

TEST_F(TaskStoreTest, ARefusedWriteNamesTheFile) {
  if (geteuid() == 0) {
    // Root writes anywhere: a folder that does not exist refuses the rename instead.
    TaskStore lost(folder_ + "/missing/vyr32_sched.ini", clock_, formats_);
    try {
      lost.SaveSoundSetting(true);
      FAIL() << "no error";
    } catch (const TaskStoreError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + folder_ + "/missing/vyr32_sched.ini");
    }
    return;
  }
  // Mode 0500 leaves the owner only read and search rights on the folder, so the store cannot
  // write its file there and throws.
  chmod(folder_.c_str(), 0500);
  EXPECT_THROW(store_.SaveSoundSetting(true), TaskStoreError);
}

TEST(TaskParam, SwitchesRoundTripAndReadWithoutRegardToCase) {
  using F = TaskSwitches::Files;
  using I = TaskSwitches::Infected;
  // The file and infected switches come first, then two spaces before the fixed "/R /H0" tail. In
  // the runner test the launcher's argument split drops the empty item this leaves.
  EXPECT_EQ(EncodeParam({F::All, I::CureOrDelete, true}), "/ALL /CC /AR  /R /H0");
  EXPECT_EQ(EncodeParam({F::Programs, I::TestOnly, false}), "/EXE  /R /H0");
  // An unchosen file set with test-only and no AR adds no switch at all before the fixed tail.
  EXPECT_EQ(EncodeParam({F::Unchosen, I::TestOnly, false}), "/R /H0");
  // The 3 file choices, 4 infected choices and 2 AR values give 24 combinations, and each must
  // read back unchanged.
  for (F f : {F::All, F::Programs, F::Smart}) {
    for (I i : {I::TestOnly, I::CureAll, I::DeleteAll, I::CureOrDelete}) {
      for (bool ar : {false, true}) {
        const TaskSwitches s{f, i, ar};
        EXPECT_EQ(ReadParam(EncodeParam(s), {}), s);
      }
    }
  }
  // Switches are read whatever their case. The given defaults supply only the AR flag; here /AR is
  // absent, so the result has AR off even though the default has it on.
  EXPECT_EQ(ReadParam("/exe /cd", {F::All, I::CureAll, true}), (TaskSwitches{F::Programs, I::DeleteAll, false}));
  // No file switch leaves the choice as it was; a later file switch wins over an earlier one.
  EXPECT_EQ(ReadParam("/R", {F::Smart, I::CureAll, true}).files, F::Smart);
  EXPECT_EQ(ReadParam("/CLE /ALL", {}).files, F::Smart);
  // Of two infected switches, the later one, /CU, decides.
  EXPECT_EQ(ReadParam("/CC /CU", {}).infected, I::CureAll);
}

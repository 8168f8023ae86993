/*
 * Drives the scheduler window's task editor the way a user would, by picking list entries, leaving
 * fields and clicking OK, then reads back the task file and the task grid. Each test builds a
 * SchedulerWindowRig, may seed the task file with ThreeTasks or its own INI text, starts the
 * program, and reaches the editor's controls by object name through an Editor. Row numbers in
 * these helpers count from 1, like the file's sections, while grid cells count from 0. What OK
 * does depends on the command that opened the editor (new task, edit, tray options) and on the row
 * selected at the moment OK is pressed, so the order of steps in each test matters.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QToolButton>

#include "tests/scheduler/window/SchedulerWindowRig.h"

using namespace sched;

namespace {

// The user picks an entry: the list's change event runs.
void Choose(QComboBox* list, int entry) {
  // setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick; the
  // index is set first so the handler, reached by emitting activated by hand, reads the new entry.
  list->setCurrentIndex(entry);
  emit list->activated(entry);
}

// The user leaves a field for another one.
void Leave(QWidget* field) {
  // A focus-out event sent directly reaches the field's leave handling even though nothing holds
  // real focus on the offscreen platform; processEvents then lets anything the handler posted run
  // before the test checks the result.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(field, &out);
  QCoreApplication::processEvents();
}

// Looks up every editor control once by name; Find throws on a missing or wrongly typed widget, so
// a renamed control fails here instead of as a null dereference later. The pointers belong to the
// form and are valid only while rig.program lives.
struct Editor {
  explicit Editor(SchedulerWindowRig& rig)
      : name(rig.Find<QLineEdit>("Rx_Name_edit")),
        path(rig.Find<QLineEdit>("Rx_path_edit")),
        time(rig.Find<QLineEdit>("Rx_time_start")),
        date(rig.Find<QDateEdit>("DateofStart")),
        testAt(rig.Find<QComboBox>("TestAt")),
        files(rig.Find<QComboBox>("File_test")),
        action(rig.Find<QComboBox>("Action")),
        archives(rig.Find<QCheckBox>("Archives")),
        everyday(rig.Find<QRadioButton>("Allday")),
        businessDays(rig.Find<QRadioButton>("jobday")),
        everyN(rig.Find<QRadioButton>("everynday")),
        nDay(rig.Find<QSpinBox>("N_day")),
        weekday(rig.Find<QComboBox>("DayToTest")),
        monthDay(rig.Find<QSpinBox>("DataToTest")),
        ok(rig.Find<QPushButton>("Ok")),
        tabs(rig.Find<QTabWidget>("PageControl1")),
        panel2(rig.Find("Panel2")),
        panel3(rig.Find("Panel3")),
        panel4(rig.Find("Panel4")) {}

  // setText does not pass through focus, so only the time field is left explicitly, which runs its
  // check and enables TestAt; name and path act on OK through their text changes alone.
  void Type(const QString& taskName, const QString& taskPath, const QString& startTime) {
    name->setText(taskName);
    path->setText(taskPath);
    time->setText(startTime);
    Leave(time);
  }
  // A real mouse click goes through the button's clicked signal; QTest ignores clicks on a
  // disabled button, so this does nothing while OK is dark.
  void Ok() { QTest::mouseClick(ok, Qt::LeftButton); }

  QLineEdit *name, *path, *time;
  QDateEdit* date;
  QComboBox *testAt, *files, *action;
  QCheckBox* archives;
  QRadioButton *everyday, *businessDays, *everyN;
  QSpinBox* nDay;
  QComboBox* weekday;
  QSpinBox* monthDay;
  QPushButton* ok;
  QTabWidget* tabs;
  // As the tests check, panel2 is shown for the daily recurrence (TestAt entry 0), panel4 for
  // monthly (entry 1) and panel3 for weekly (entry 2).
  QWidget *panel2, *panel3, *panel4;
};

// Row is 1-based to match the file's section numbers; SelectRow(rig, 2) selects grid row 1, which
// holds section [2].
void SelectRow(SchedulerWindowRig& rig, int row) {
  rig.Find<QTableWidget>("StringGrid1")->setCurrentCell(row - 1, 0);
}

}  // namespace

TEST(TaskEditor, AFirstTaskIsSavedWithItsSwitchesAndTheListCommandsComeAlive) {
  SchedulerWindowRig rig;
  rig.Start();
  Editor e(rig);
  // SpeedButton4 is one of the two buttons still enabled on an empty list; it opens the Option tab
  // on a new task with the Dialog sound, and with no name or path yet OK and the Action list stay
  // disabled.
  QTest::mouseClick(rig.Find<QToolButton>("SpeedButton4"), Qt::LeftButton);
  EXPECT_EQ(e.tabs->currentWidget()->objectName(), "Option");
  EXPECT_EQ(rig.sounds.played.back(), SoundEvent::Dialog);
  EXPECT_EQ(e.date->date(), QDate(2001, 10, 25));
  EXPECT_FALSE(e.ok->isEnabled());
  EXPECT_FALSE(e.action->isEnabled());

  // The name's surrounding spaces are dropped on save, and leaving the time field is what enables
  // TestAt.
  e.Type("  Nightly scan ", "/data/My Files", "9:05");
  EXPECT_TRUE(e.ok->isEnabled());
  EXPECT_TRUE(e.testAt->isEnabled());
  e.date->setDate(QDate(2021, 3, 1));
  Choose(e.testAt, 0);
  EXPECT_TRUE(e.panel2->isVisible());
  QTest::mouseClick(e.everyN, Qt::LeftButton);
  EXPECT_TRUE(e.nDay->isEnabled());
  // The spin box caps at 30, so 45 is clamped rather than refused.
  e.nDay->setValue(45);
  EXPECT_EQ(e.nDay->value(), 30);
  e.nDay->setValue(1);
  Choose(e.files, 0);
  EXPECT_TRUE(e.action->isEnabled());
  // The Param string is built from the lists: File_test entry 0 gives /ALL, Action entry 2 gives
  // /CC, Archives adds /AR, and "  /R /H0" follows, giving "/ALL /CC /AR  /R /H0".
  Choose(e.action, 2);
  e.archives->setChecked(true);
  e.Ok();

  // The file is read back only after OK has written it; Main/All counts the stored tasks, so a
  // first task makes it 1.
  const ProfileSnapshot file = rig.TaskFile();
  EXPECT_EQ(file.String("Main", "All", ""), "1");
  EXPECT_EQ(file.String("1", "Current_status", ""), "1");
  EXPECT_EQ(file.String("1", "Name", ""), "Nightly scan");
  EXPECT_EQ(file.String("1", "Type", ""), "1");
  EXPECT_EQ(file.String("1", "Date", ""), "1");
  EXPECT_EQ(file.String("1", "Time", ""), "9:05");
  EXPECT_EQ(file.String("1", "Start", ""), "01.03.2021");
  EXPECT_EQ(file.String("1", "Path", ""), "/data/My Files");
  EXPECT_EQ(file.String("1", "Param", ""), "/ALL /CC /AR  /R /H0");
  EXPECT_EQ(file.String("1", "Last_Run", ""), "11/07/1997");  // English interface
  EXPECT_EQ(file.String("1", "Status", ""), "1");             // re-armed by the fill

  auto* grid = rig.Find<QTableWidget>("StringGrid1");
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 2)->text(), "Every 1 day");
  // With one task stored, the toolbar buttons and task commands that were dark on the empty list
  // are all enabled.
  for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton5"})
    EXPECT_TRUE(rig.Find(name)->isEnabled()) << name;
  for (const char* name : {"Runtask1", "Stoptask1", "Deletetask1", "Deletetask2", "Deletetask3",
                           "Edittask1", "Startcurrenttask1", "Stopcurrenttask1"})
    EXPECT_TRUE(rig.Action(name)->isEnabled()) << name;
  // After saving, the editor is cleared for the next task: OK disabled, name and path empty, time
  // back to 10:00, and the list tab shown again.
  EXPECT_FALSE(e.ok->isEnabled());
  EXPECT_EQ(e.name->text(), "");
  EXPECT_EQ(e.path->text(), "");
  EXPECT_EQ(e.time->text(), "10:00");
  EXPECT_EQ(e.tabs->currentWidget()->objectName(), "Main");
}

TEST(TaskEditor, EditLoadsTheStoredValuesAndOkReplacesTheRowSelectedAtThatMoment) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  Editor e(rig);
  SelectRow(rig, 1);
  // SpeedButton3 edits the selected row: section [1]'s Date=3 selects "every N days" with N 3, and
  // its Start date 01.03.2021 is read in the rig's Russian formats.
  QTest::mouseClick(rig.Find<QToolButton>("SpeedButton3"), Qt::LeftButton);
  EXPECT_EQ(e.tabs->currentWidget()->objectName(), "Option");
  EXPECT_EQ(e.name->text(), "Daily");
  EXPECT_EQ(e.path->text(), "/data");
  EXPECT_EQ(e.time->text(), "10:00");
  EXPECT_EQ(e.date->date(), QDate(2021, 3, 1));
  EXPECT_EQ(e.testAt->currentIndex(), 0);
  EXPECT_TRUE(e.everyN->isChecked());
  EXPECT_TRUE(e.nDay->isEnabled());
  EXPECT_EQ(e.nDay->value(), 3);
  EXPECT_EQ(e.files->currentIndex(), 0);
  EXPECT_EQ(e.action->currentIndex(), 2);
  EXPECT_TRUE(e.archives->isChecked());
  EXPECT_TRUE(e.panel2->isVisible());
  EXPECT_FALSE(e.panel3->isVisible());
  EXPECT_TRUE(e.ok->isEnabled());

  // Another row selected before OK: that row's task is replaced, enabled and not yet run.
  SelectRow(rig, 2);
  // OK writes over the row selected now, section [2], not the row that was edited; the replaced
  // task is marked enabled with the never-run date, while section [1] keeps its own Last_Run.
  e.Ok();
  const ProfileSnapshot file = rig.TaskFile();
  EXPECT_EQ(file.String("Main", "All", ""), "3");
  EXPECT_EQ(file.String("1", "Name", ""), "Daily");
  EXPECT_EQ(file.String("1", "Last_Run", ""), "09.03.2021");
  EXPECT_EQ(file.String("2", "Name", ""), "Daily");
  EXPECT_EQ(file.String("2", "Current_status", ""), "1");
  EXPECT_EQ(file.String("2", "Date", ""), "3");
  EXPECT_EQ(file.String("2", "Last_Run", ""), "11/07/1997");
  EXPECT_EQ(file.String("3", "Name", ""), "Monthly");
}

TEST(TaskEditor, ATwoDigitStartYearIsReadNearTodayAndSavedInFull) {
  SchedulerWindowRig rig(QLocale(QStringLiteral("en_US")));
  rig.WriteTasks("[Main]\nLanguage=1\nAll=1\nSound=0\nStart=1\n"
                 "[1]\nCurrent_status=1\nName=Later\nDate=0\nType=1\nTime=10:00\nStart=1/1/31\n"
                 "Path=/data\nParam=/R\nLast_Run=11/07/1997\n");
  rig.Start();
  Editor e(rig);
  SelectRow(rig, 1);
  QTest::mouseClick(rig.Find<QToolButton>("SpeedButton3"), Qt::LeftButton);
  // Under en_US, "1/1/31" is read as 2031, the century closer to the rig's clock in 2021, and
  // written back with all four digits.
  EXPECT_EQ(e.date->date(), QDate(2031, 1, 1));
  EXPECT_EQ(e.date->text(), QStringLiteral("1/1/2031"));
  e.Ok();
  EXPECT_EQ(rig.TaskFile().String("1", "Start", ""), "1/1/2031");
}

TEST(TaskEditor, EditThenNewTaskThenOkAppends) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  Editor e(rig);
  SelectRow(rig, 2);
  rig.Action("Edittask1")->trigger();
  // Section [2] has Type=2 and Week=7, which load as TestAt entry 2 and weekday entry 6.
  EXPECT_EQ(e.testAt->currentIndex(), 2);
  EXPECT_EQ(e.weekday->currentIndex(), 6);
  EXPECT_TRUE(e.panel3->isVisible());
  // New task here keeps the recurrence loaded from Weekly, so the appended section [4] gets Type 2
  // and Week 7 with only the name changed, and section [2] stays as it was.
  rig.Action("Newtask1")->trigger();
  e.name->setText(QStringLiteral("Fourth"));
  e.Ok();
  const ProfileSnapshot file = rig.TaskFile();
  EXPECT_EQ(file.String("Main", "All", ""), "4");
  EXPECT_EQ(file.String("2", "Name", ""), "Weekly");
  EXPECT_EQ(file.String("2", "Current_status", ""), "0");
  EXPECT_EQ(file.String("4", "Name", ""), "Fourth");
  EXPECT_EQ(file.String("4", "Type", ""), "2");
  EXPECT_EQ(file.String("4", "Week", ""), "7");
  EXPECT_EQ(rig.Find<QTableWidget>("StringGrid1")->rowCount(), 4);
}

TEST(TaskEditor, SwitchesAndRecurrencesReadBackAndStored) {
  SchedulerWindowRig rig;
  // Language=2 gives a Russian interface; section [1]'s lowercase "/exe" is still recognised as
  // File_test entry 1.
  rig.WriteTasks(
      "[Main]\nLanguage=2\nAll=2\nSound=0\nStart=1\n"
      "[1]\nName=Programs\nType=3\nDay=29\nTime=8:15\nStart=05.04.2021\nPath=/opt\nParam=/exe /AR\n"
      "[2]\nName=Business\nType=1\nDate=-1\nTime=12:00\nStart=05.04.2021\nPath=/srv\nParam=/CLE /cd\n");
  rig.Start();
  Editor e(rig);
  SelectRow(rig, 1);
  rig.Action("Edittask1")->trigger();
  // Param "/exe /AR" loads as files entry 1, Archives checked and Action entry 3, since no cure
  // switch is present; Time "8:15" is shown padded as "08:15".
  EXPECT_EQ(e.files->currentIndex(), 1);
  EXPECT_TRUE(e.archives->isChecked());
  EXPECT_EQ(e.action->currentIndex(), 3);
  EXPECT_EQ(e.action->currentText(), QStringLiteral("Только тест"));
  EXPECT_EQ(e.time->text(), "08:15");
  EXPECT_EQ(e.testAt->currentIndex(), 1);
  EXPECT_TRUE(e.panel4->isVisible());
  EXPECT_EQ(e.monthDay->value(), 29);

  SelectRow(rig, 2);
  rig.Action("Edittask1")->trigger();
  // Date=-1 selects business days, which leaves the N-day spin box disabled; "/CLE /cd" loads as
  // files entry 2 and Action entry 1.
  EXPECT_EQ(e.files->currentIndex(), 2);
  EXPECT_FALSE(e.archives->isChecked());
  EXPECT_EQ(e.action->currentIndex(), 1);
  EXPECT_TRUE(e.businessDays->isChecked());
  EXPECT_FALSE(e.nDay->isEnabled());

  // Weekly on entry 6 stores Sunday as 7; the interface is Russian, so is the never-run date.
  Choose(e.testAt, 2);
  EXPECT_TRUE(e.panel3->isVisible());
  EXPECT_FALSE(e.panel2->isVisible());
  Choose(e.weekday, 6);
  e.Ok();
  const ProfileSnapshot file = rig.TaskFile();
  EXPECT_EQ(file.String("2", "Type", ""), "2");
  EXPECT_EQ(file.String("2", "Week", ""), "7");
  // Param is rebuilt from the lists in upper case with the "  /R /H0" tail, while section [1], not
  // saved, keeps its original lowercase text.
  EXPECT_EQ(file.String("2", "Param", ""), "/CLE /CD  /R /H0");
  EXPECT_EQ(file.String("2", "Last_Run", ""), "07.11.1997");
  EXPECT_EQ(file.String("1", "Param", ""), "/exe /AR");
}

TEST(TaskEditor, AnInvalidTimeIsRefusedUntilAValidOneIsGiven) {
  SchedulerWindowRig rig;
  rig.Start();
  Editor e(rig);
  rig.Action("Newtask1")->trigger();
  for (const char* bad : {"25:00", "12:60", "", "1"}) {
    // The next answer is scripted before each bad entry, because the error box is raised while
    // leaving the field and must be answered there.
    rig.prompts.SetNextAnswer(Prompts::Button::Ok);
    e.time->setText(QString::fromLatin1(bad));
    Leave(e.time);
    ASSERT_FALSE(rig.prompts.asked.isEmpty()) << bad;
    EXPECT_EQ(rig.prompts.asked.last().text, "Incorect time");
    EXPECT_EQ(rig.prompts.asked.last().icon, Prompts::Icon::Error);
    EXPECT_FALSE(e.testAt->isEnabled()) << bad;
    EXPECT_FALSE(e.date->isEnabled()) << bad;
    // A refused time empties the field, so only its input mask "__:__" remains on display, and
    // TestAt and the date stay disabled.
    EXPECT_EQ(e.time->displayText(), "__:__") << bad;
  }
  // The count of boxes so far is kept so the valid time can be shown to raise none.
  const qsizetype boxes = rig.prompts.asked.size();
  e.time->setText(QStringLiteral("23:59"));
  Leave(e.time);
  EXPECT_EQ(rig.prompts.asked.size(), boxes);
  EXPECT_TRUE(e.testAt->isEnabled());
  EXPECT_TRUE(e.date->isEnabled());
}

TEST(TaskEditor, OkComesAliveByNameAndPathOrByARecurrence) {
  SchedulerWindowRig rig;
  rig.Start();
  Editor e(rig);
  rig.Action("Newtask1")->trigger();
  e.name->setText(QStringLiteral("Scan"));
  EXPECT_FALSE(e.ok->isEnabled());
  e.path->setText(QStringLiteral("/home"));
  // Name and path together enable OK; clearing either one disables it again.
  EXPECT_TRUE(e.ok->isEnabled());
  e.path->clear();
  EXPECT_FALSE(e.ok->isEnabled());

  // Without a name a recurrence still enables OK, and the task is stored without a name.
  e.name->clear();
  // Choosing the monthly entry enables OK even with both name and path empty.
  Choose(e.testAt, 1);
  EXPECT_TRUE(e.ok->isEnabled());
  e.monthDay->setValue(31);
  e.Ok();
  const ProfileSnapshot file = rig.TaskFile();
  // Value tells an empty Name apart from a missing key: the key is written with an empty value.
  EXPECT_EQ(file.Value("1", "Name"), std::optional<std::string>(""));
  EXPECT_EQ(file.String("1", "Day", ""), "31");
  EXPECT_EQ(file.String("1", "Type", ""), "3");
  // The lists stand on their first entries since the texts were put on: all files, cure all.
  EXPECT_EQ(file.String("1", "Param", ""), "/ALL /CU  /R /H0");
}

TEST(TaskEditor, LeavingTheEditorForTheListResetsTimeAndListsButKeepsNameAndPath) {
  SchedulerWindowRig rig;
  rig.Start();
  Editor e(rig);
  rig.Action("Newtask1")->trigger();
  e.Type("Keep", "/keep", "07:45");
  Choose(e.testAt, 2);
  Choose(e.files, 1);
  // Leaving the editor for the list tab and coming back resets the time, the three lists and the
  // panels to their first state, but keeps the name and path typed.
  e.tabs->setCurrentIndex(0);  // the user picks the list tab
  e.tabs->setCurrentIndex(1);  // and comes back
  EXPECT_EQ(e.time->text(), "10:00");
  EXPECT_EQ(e.testAt->currentIndex(), 0);
  EXPECT_EQ(e.files->currentIndex(), 0);
  EXPECT_EQ(e.action->currentIndex(), 0);
  EXPECT_TRUE(e.panel2->isVisible());
  EXPECT_FALSE(e.panel3->isVisible());
  EXPECT_EQ(e.name->text(), "Keep");
  EXPECT_EQ(e.path->text(), "/keep");
}

TEST(TaskEditor, OptionsFromTheTrayWithAnEmptyListStopsAtTheStartDate) {
  SchedulerWindowRig rig;
  // Start(false) leaves the window in the tray, so the editor's fields and the empty list are
  // reached without the window having been brought up.
  rig.Start(false);
  Editor e(rig);
  e.name->setText(QStringLiteral("typed"));
  // Options on an empty list has no stored start date to load, so it raises a date error box; its
  // answer must be scripted before the trigger.
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  rig.Action("Options1")->trigger();
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, "'' is not a valid date");
  EXPECT_EQ(e.name->text(), "");  // written before the date
  EXPECT_EQ(e.tabs->currentWidget()->objectName(), "Option");
  // Still a new task: OK appends.
  e.name->setText(QStringLiteral("First"));
  // The editor still holds a new task after the error, so OK appends section [1] and sets All to
  // 1.
  Choose(e.testAt, 0);
  e.Ok();
  EXPECT_EQ(rig.TaskFile().String("1", "Name", ""), "First");
  EXPECT_EQ(rig.TaskFile().String("Main", "All", ""), "1");
}

TEST(TaskEditor, BrowseFillsThePath) {
  SchedulerWindowRig rig;
  rig.Start();
  Editor e(rig);
  rig.Action("Newtask1")->trigger();
  e.name->setText(QStringLiteral("Scan"));
  // The dialog's answer is scripted first; the browse action copies it into the path, and with the
  // name set OK is enabled.
  rig.dialogs.SetNextAnswer(QStringLiteral("/media/usb"));
  rig.Find<QAction>("Rx_path_browse")->trigger();
  EXPECT_EQ(e.path->text(), "/media/usb");
  EXPECT_TRUE(e.ok->isEnabled());
}

TEST(TaskEditor, AnEditWhoseTaskWasDeletedMeanwhileIsSavedAsANewTask) {
  SchedulerWindowRig rig;
  rig.WriteTasks("[Main]\nLanguage=1\nAll=1\nSound=0\nStart=1\n"
                 "[1]\nName=Only\nType=1\nDate=0\nTime=10:00\nStart=05.04.2021\nPath=/opt\n");
  rig.Start();
  Editor e(rig);
  rig.Action("Edittask1")->trigger();
  // The edited task's row is deleted while the editor still holds its values, leaving the grid
  // empty.
  rig.Action("Deletetask1")->trigger();
  ASSERT_EQ(rig.Find<QTableWidget>("StringGrid1")->rowCount(), 0);
  // With no row left to replace, OK appends the task again as section [1], and the grid shows it
  // in one row.
  e.Ok();
  const ProfileSnapshot file = rig.TaskFile();
  EXPECT_EQ(file.String("Main", "All", ""), "1");
  EXPECT_EQ(file.String("1", "Name", ""), "Only");
  EXPECT_EQ(rig.Find<QTableWidget>("StringGrid1")->rowCount(), 1);
}

/*
 * Checks the task list tab and the rest of the scheduler window: grid rows and columns, which
 * commands are live, deleting tasks, exit and the end of a session, interface languages and saving
 * them, the tray icon, running and stopping the scheduler, the autostart registry value, the
 * report tab and help. Every test starts the program through SchedulerWindowRig and reads the
 * results from the task file, the system log and the rig's recording services. A prompt or file
 * dialog's answer must be scripted on the rig before the command that opens it, since the window
 * waits on it. Languages map as 1 English, 2 Russian and 3 Ukrainian in the file's Main/Language
 * key.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "platform/VyrApplication.h"
#include "scheduler/window/SchedulerGlyphs.h"
#include "scheduler/window/TAboutBox.h"
#include "tests/scheduler/window/SchedulerWindowRig.h"

using namespace sched;

using vyrtest::ReadFile;
using vyrtest::WriteFile;

namespace {

// Row is 1-based like the file's sections; a cell with no item gives an empty string so whole rows
// can be compared at once.
QStringList RowTexts(QTableWidget* grid, int row) {
  QStringList cells;
  for (int c = 0; c < grid->columnCount(); ++c) {
    const QTableWidgetItem* item = grid->item(row - 1, c);
    cells << (item ? item->text() : QString());
  }
  return cells;
}

QString Header(QTableWidget* grid, int column) { return grid->horizontalHeaderItem(column)->text(); }

// Commands that need a selected task and are checked to go dark on an empty list.
constexpr const char* kTaskCommands[] = {"Deletetask1", "Deletetask3", "Edittask1",
                                         "Startcurrenttask1", "Stopcurrenttask1", "Runtask1",
                                         "Stoptask1"};
// Toolbar buttons that need a task; SpeedButton4 and SpeedButton6 are checked separately because
// they stay enabled with no tasks.
constexpr const char* kTaskButtons[] = {"SpeedButton1", "SpeedButton2", "SpeedButton3",
                                        "SpeedButton5"};

}  // namespace

TEST(TaskListWindow, AnEmptyListLeavesOnlyNewTaskAndHelp) {
  SchedulerWindowRig rig;
  rig.Start();
  auto* grid = rig.Find<QTableWidget>("StringGrid1");
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_EQ(Header(grid, 0), "Status");
  EXPECT_EQ(Header(grid, 7), "Last run");
  for (const char* name : kTaskButtons) EXPECT_FALSE(rig.Find(name)->isEnabled()) << name;
  for (const char* name : kTaskCommands) EXPECT_FALSE(rig.Action(name)->isEnabled()) << name;
  EXPECT_TRUE(rig.Find("SpeedButton4")->isEnabled());
  EXPECT_TRUE(rig.Find("SpeedButton6")->isEnabled());
  // The first start writes the settings, autostart on.
  EXPECT_EQ(rig.TaskFile().String("Main", "Start", ""), "1");
  EXPECT_TRUE(rig.Action("StartingwithWindows1")->isChecked());
  EXPECT_EQ(rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler"),
            rig.services.programPath);
}

TEST(TaskListWindow, RowsShowStatusRecurrenceAndTheStoredTexts) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  auto* grid = rig.Find<QTableWidget>("StringGrid1");
  ASSERT_EQ(grid->rowCount(), 3);
  // Current_status 1 shows as "Worked" and 0 as "Stoped"; Type 1 with Date=3 gives "Every 3 day".
  EXPECT_EQ(RowTexts(grid, 1),
            QStringList({"Worked", "Daily", "Every 3 day", "10:00", "01.03.2021", "/data",
                         "/ALL /CC /AR  /R /H0", "09.03.2021"}));
  EXPECT_EQ(RowTexts(grid, 2)[0], "Stoped");
  EXPECT_EQ(RowTexts(grid, 2)[2], "Every Sunday");
  EXPECT_EQ(RowTexts(grid, 3)[0], "");  // Current_status 2
  EXPECT_EQ(RowTexts(grid, 3)[2], "Test on the 15-th day of every month");
  // Each of the eight columns has a fixed width in pixels.
  const int widths[] = {74, 160, 190, 40, 60, 300, 150, 100};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
  for (const char* name : kTaskButtons) EXPECT_TRUE(rig.Find(name)->isEnabled()) << name;
  EXPECT_EQ(rig.form().windowTitle(), "Scheduler for VYR");

  // Stop task and Run task on the selected row, with their sounds; the row shows the change.
  grid->setCurrentCell(0, 0);
  // SpeedButton2 stops the selected task: its status cell and Current_status change at once, and
  // the Stop sound plays after Init from bringing the window up.
  QTest::mouseClick(rig.Find<QToolButton>("SpeedButton2"), Qt::LeftButton);
  EXPECT_EQ(RowTexts(grid, 1)[0], "Stoped");
  EXPECT_EQ(rig.TaskFile().String("1", "Current_status", ""), "0");
  grid->setCurrentCell(1, 0);
  rig.Action("Startcurrenttask1")->trigger();
  EXPECT_EQ(RowTexts(grid, 2)[0], "Worked");
  // SelectedRow is 1-based, so selecting grid row 1 reads as 2.
  EXPECT_EQ(rig.form().SelectedRow(), 2);
  EXPECT_EQ(rig.sounds.played,
            std::vector<SoundEvent>({SoundEvent::Init, SoundEvent::Stop, SoundEvent::Start}));
}

TEST(TaskListWindow, DeletingTheMiddleTaskMovesTheLastIntoItsRow) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  auto* grid = rig.Find<QTableWidget>("StringGrid1");
  const QStringList third = RowTexts(grid, 3);
  grid->setCurrentCell(1, 0);
  // Deleting section [2] of three moves the last task into section [2] and removes section [3], so
  // the task numbers stay contiguous.
  QTest::mouseClick(rig.Find<QToolButton>("SpeedButton5"), Qt::LeftButton);

  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(RowTexts(grid, 2), third);
  EXPECT_EQ(rig.form().SelectedRow(), 2);
  // A deletion plays KillProcess and leaves a running scheduler running.
  EXPECT_TRUE(rig.program->Runner().IsRunning());
  const ProfileSnapshot file = rig.TaskFile();
  EXPECT_EQ(file.String("Main", "All", ""), "2");
  EXPECT_EQ(file.String("2", "Name", ""), "Monthly");
  EXPECT_FALSE(file.HasSection("3"));
  EXPECT_EQ(rig.sounds.played, std::vector<SoundEvent>({SoundEvent::Init, SoundEvent::KillProcess}));

  // A scheduler the user stopped is not started again by a deletion.
  rig.Action("StopScheduler1")->trigger();
  grid->setCurrentCell(1, 0);
  rig.Action("Deletetask1")->trigger();
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_FALSE(rig.program->Runner().IsRunning());

  // The only task goes with the file's task sections; the list commands go dark.
  rig.Action("Deletetask3")->trigger();
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_EQ(ReadFile(rig.TaskFilePath()), vyrtest::Crlf("[Main]\nLanguage=1\nAll=0\nSound=1\nStart=1\n"));
  for (const char* name : {"Deletetask1", "Deletetask2", "Deletetask3", "Edittask1"})
    EXPECT_FALSE(rig.Action(name)->isEnabled()) << name;
}

TEST(TaskListWindow, DeleteFromTheTrayWithAnEmptyListWritesTheFileAnew) {
  SchedulerWindowRig rig;
  rig.WriteTasks("[Main]\nLanguage=2\nAll=0\nSound=0\nStart=0\nStray=1\n[7]\nName=lost\n");
  rig.Start(false);
  // From the tray with an empty list, the delete command shows the window and rewrites the file
  // with only the known Main keys: Stray and the orphan section [7] are dropped, while Language=2,
  // Sound=0 and Start=0 are kept.
  rig.Action("Deletetask2")->trigger();
  EXPECT_TRUE(rig.form().isVisible());
  EXPECT_EQ(rig.Find<QTableWidget>("StringGrid1")->rowCount(), 0);
  EXPECT_EQ(ReadFile(rig.TaskFilePath()), vyrtest::Crlf("[Main]\nLanguage=2\nAll=0\nSound=0\nStart=0\n"));
}

TEST(TaskListWindow, ExitAsksAndNoKeepsEverythingRunning) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  const std::string logBefore = rig.SystemLog();
  bool ended = false;
  // The Ended signal is connected before the exit command so its emission can be seen.
  QObject::connect(rig.program.get(), &SchedulerProgram::Ended, [&ended] { ended = true; });

  // Answering No leaves the window up, the scheduler running and the system log untouched.
  rig.prompts.SetNextAnswer(Prompts::Button::No);
  rig.Action("Exit1")->trigger();
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, "Exit with Scheduler ?");
  EXPECT_EQ(rig.prompts.asked[0].buttons, QList<Prompts::Button>({Prompts::Button::Yes, Prompts::Button::No}));
  EXPECT_FALSE(ended);
  EXPECT_TRUE(rig.form().isVisible());
  EXPECT_TRUE(rig.program->Runner().IsRunning());
  EXPECT_EQ(rig.SystemLog(), logBefore);

  // Yes: the autostart value is written again, the log says so, the Exit sound plays.
  rig.registry.DeleteValue(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler");
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  rig.Action("Exit3")->trigger();
  EXPECT_TRUE(ended);
  // Exit appends one line to the system log with the rig clock's stamp and CRLF ending.
  EXPECT_EQ(rig.SystemLog(), logBefore + rig.Stamp() + " : Scheduler stoped\r\n");
  EXPECT_EQ(rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler"),
            rig.services.programPath);
  EXPECT_EQ(rig.sounds.played.back(), SoundEvent::Exit);
  EXPECT_FALSE(rig.program->Runner().IsRunning());
}

TEST(TaskListWindow, TheEndOfTheSessionEndsWithoutAsking) {
  SchedulerWindowRig rig;
  rig.Start(false);
  // Exit from the tray menu asks even while the window waits in the tray.
  rig.prompts.SetNextAnswer(Prompts::Button::No);
  // Even with the window hidden, Exit from the tray menu asks before quitting; answering No keeps
  // the program.
  rig.Action("Exit2")->trigger();
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  rig.prompts.asked.clear();
  bool ended = false;
  QObject::connect(rig.program.get(), &SchedulerProgram::Ended, [&ended] { ended = true; });
  // EndSession ends the program with no question and still logs the stop.
  rig.form().EndSession();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(rig.prompts.asked.isEmpty());
  EXPECT_NE(rig.SystemLog().find(" : Scheduler stoped\r\n"), std::string::npos);
}

TEST(TaskListWindow, RussianTextsAndTheLanguageThatComesBackAfterARestart) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  auto* grid = rig.Find<QTableWidget>("StringGrid1");
  // English: the Help menu's About reads "Aboute", the tray's and the list's "About".
  EXPECT_EQ(rig.Action("About3")->text(), "Aboute");
  EXPECT_EQ(rig.Action("About1")->text(), "About");
  EXPECT_EQ(rig.Action("About2")->text(), "About");
  EXPECT_TRUE(rig.Action("English1")->isChecked());

  rig.Action("Russian1")->trigger();
  EXPECT_TRUE(rig.Action("Russian1")->isChecked());
  EXPECT_FALSE(rig.Action("English1")->isChecked());
  // Switching language redraws the existing rows in the new texts without saving the choice.
  EXPECT_EQ(RowTexts(grid, 1)[0], QStringLiteral("Работаем"));
  EXPECT_EQ(RowTexts(grid, 2)[0], QStringLiteral("Не работаем"));
  EXPECT_EQ(RowTexts(grid, 3)[2], QStringLiteral("Тестировать 15 числа каждого месяца"));
  EXPECT_EQ(rig.form().windowTitle(), "Scheduler for VYR");
  EXPECT_EQ(rig.Action("Options1")->text(), "Options");
  EXPECT_EQ(rig.Action("RunScheduler1")->text(), QStringLiteral("Запустить шедулер"));
  EXPECT_EQ(rig.Find<QComboBox>("Action")->itemText(3), QStringLiteral("Только тест"));

  // The checked language again changes nothing: the list is not even read again.
  WriteFile(rig.TaskFilePath(), vyrtest::Crlf("[Main]\nAll=0\n"));
  rig.Action("Russian1")->trigger();
  EXPECT_TRUE(rig.Action("Russian1")->isChecked());
  EXPECT_EQ(grid->rowCount(), 3);
  rig.WriteTasks(ThreeTasks());

  rig.prompts.SetNextAnswer(Prompts::Button::No);
  // Closing the window asks in Russian; answering No keeps the program, which the reset below then
  // replaces.
  rig.form().close();
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Завершить работу?"));

  // Not saved: the next start speaks English again; saved, it speaks Russian.
  rig.program.reset();
  rig.Start();
  EXPECT_TRUE(rig.Action("English1")->isChecked());
  EXPECT_EQ(RowTexts(rig.Find<QTableWidget>("StringGrid1"), 1)[0], "Worked");
  rig.Action("Ukraine1")->trigger();
  rig.Action("Saveasdefult1")->trigger();
  EXPECT_EQ(rig.TaskFile().String("Main", "Language", ""), "3");
  rig.program.reset();
  rig.Start();
  EXPECT_TRUE(rig.Action("Ukraine1")->isChecked());
  EXPECT_EQ(RowTexts(rig.Find<QTableWidget>("StringGrid1"), 1)[0], QStringLiteral("Працюемо"));
}

TEST(TaskListWindow, ALanguageTheFileCannotGiveSpeaksEnglish) {
  SchedulerWindowRig rig;
  // A Language value outside 1 to 3 falls back to English.
  rig.WriteTasks("[Main]\nLanguage=7\nAll=0\nSound=1\nStart=1\n");
  rig.Start();
  EXPECT_TRUE(rig.Action("English1")->isChecked());
  EXPECT_EQ(rig.Action("Newtask1")->text(), "New task");
}

TEST(TaskListWindow, TheWindowComesUpFromTheTrayAndActivatesOnce) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start(false);
  EXPECT_FALSE(rig.form().isVisible());
  // Before the window comes up the tray carries the application glyph and the form's tray menu,
  // the sound scheme is loaded once and no sound plays.
  EXPECT_TRUE(rig.tray.Shows(SchedulerGlyphs::Application()));
  EXPECT_EQ(rig.tray.menu, &rig.form().TrayMenu());
  EXPECT_EQ(rig.tray.toolTip, "");
  EXPECT_EQ(rig.schemeLoads, 1);
  EXPECT_TRUE(rig.sounds.played.empty());

  // The first activation shows the window, plays Init and fills the grid from the file.
  rig.tray.onActivated();
  EXPECT_TRUE(rig.form().isVisible());
  EXPECT_EQ(rig.sounds.played, std::vector<SoundEvent>({SoundEvent::Init}));
  EXPECT_EQ(rig.Find<QTableWidget>("StringGrid1")->rowCount(), 3);

  // Minimized, the window leaves only the tray icon; the second time up it is not refilled.
  rig.form().showMinimized();
  QTRY_VERIFY(!rig.form().isVisible());
  // The file is emptied before the second activation, so keeping three rows and one sound shows
  // that the grid is not refilled and Init is not played again.
  WriteFile(rig.TaskFilePath(), vyrtest::Crlf("[Main]\nAll=0\n"));
  rig.tray.onActivated();
  EXPECT_TRUE(rig.form().isVisible());
  EXPECT_EQ(rig.sounds.played.size(), 1u);
  EXPECT_EQ(rig.Find<QTableWidget>("StringGrid1")->rowCount(), 3);
}

TEST(TaskListWindow, WithoutATrayTheWindowWaitsOnTheTaskbar) {
  SchedulerWindowRig rig;
  // With no tray the window starts minimized on the taskbar.
  rig.tray.available = false;
  rig.Start(false);
  EXPECT_TRUE(rig.form().isMinimized());
  EXPECT_TRUE(rig.form().isVisible());
  // The first show counts as the activation when the desktop gives none.
  QTRY_COMPARE(rig.sounds.played, std::vector<SoundEvent>({SoundEvent::Init}));
  EXPECT_TRUE(rig.Action("English1")->isChecked());
}

TEST(TaskListWindow, RunAndStopTheSchedulerWithTheirMarksAndPictures) {
  SchedulerWindowRig rig;
  rig.Start();
  EXPECT_TRUE(rig.program->Runner().IsRunning());
  EXPECT_TRUE(rig.Action("RunScheduler1")->isChecked());
  EXPECT_TRUE(rig.Action("Enabled1")->isChecked());

  // Stopping clears the Run and Enabled marks, checks Stop, and puts the Stopped glyph in the
  // tray.
  rig.Action("StopScheduler1")->trigger();
  EXPECT_FALSE(rig.program->Runner().IsRunning());
  EXPECT_TRUE(rig.Action("StopScheduler1")->isChecked());
  EXPECT_FALSE(rig.Action("RunScheduler1")->isChecked());
  EXPECT_FALSE(rig.Action("Enabled1")->isChecked());
  EXPECT_TRUE(rig.tray.Shows(SchedulerGlyphs::Stopped()));

  // Enabled1 toggles: the first trigger runs the scheduler and shows the Running glyph, the second
  // stops it.
  rig.Action("Enabled1")->trigger();
  EXPECT_TRUE(rig.program->Runner().IsRunning());
  EXPECT_TRUE(rig.Action("Enabled1")->isChecked());
  EXPECT_TRUE(rig.Action("RunScheduler1")->isChecked());
  EXPECT_FALSE(rig.Action("StopScheduler1")->isChecked());
  EXPECT_TRUE(rig.tray.Shows(SchedulerGlyphs::Running()));

  rig.Action("Enabled1")->trigger();
  EXPECT_FALSE(rig.program->Runner().IsRunning());
  rig.Action("RunScheduler1")->trigger();
  rig.Action("RunScheduler1")->trigger();  // checked already: stays checked and running
  EXPECT_TRUE(rig.Action("RunScheduler1")->isChecked());
  EXPECT_TRUE(rig.program->Runner().IsRunning());
  // None of it is stored.
  EXPECT_FALSE(rig.TaskFile().Value("Main", "Enabled"));
}

TEST(TaskListWindow, AutostartSoundAndDefaults) {
  SchedulerWindowRig rig;
  rig.WriteTasks("[Main]\nLanguage=1\nAll=0\nSound=0\nStart=0\n");
  // An old Run value is planted so the test can show that Start=0 in the file removes it.
  rig.registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler", "/old/scheduler");
  rig.Start();
  // Off in the file: the value goes and the entry is unchecked; the Sound mark tells the truth.
  EXPECT_FALSE(rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler"));
  EXPECT_FALSE(rig.Action("StartingwithWindows1")->isChecked());
  EXPECT_FALSE(rig.Action("Sound1")->isChecked());
  EXPECT_TRUE(rig.sounds.played.empty());

  // The autostart entry writes the registry at once, but the file's Start key changes only on
  // Save; the Sound entry writes the file at once.
  rig.Action("StartingwithWindows1")->trigger();
  EXPECT_EQ(rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler"),
            rig.services.programPath);
  EXPECT_EQ(rig.TaskFile().String("Main", "Start", ""), "0");  // only Save stores it
  rig.Action("Sound1")->trigger();
  EXPECT_TRUE(rig.Action("Sound1")->isChecked());
  EXPECT_EQ(rig.TaskFile().String("Main", "Sound", ""), "1");
  rig.Action("Saveasdefult1")->trigger();
  EXPECT_EQ(rig.TaskFile().String("Main", "Start", ""), "1");
  rig.Action("StartingwithWindows1")->trigger();
  EXPECT_FALSE(rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler"));
  rig.Action("Sound1")->trigger();
  EXPECT_EQ(rig.TaskFile().String("Main", "Sound", ""), "0");

  // The value already naming the program in other letters is left as it is.
  rig.program.reset();
  const QByteArray upper = rig.services.programPath.toUpper();
  rig.registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler", upper);
  rig.Start();
  EXPECT_EQ(rig.registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, "Scheduler"), upper);
}

TEST(TaskListWindow, TheReportTabShowsTheSystemLogAndAChosenLog) {
  SchedulerWindowRig rig;
  rig.Start();
  auto* memo = rig.Find<QPlainTextEdit>("Memo1");
  QTest::mouseClick(rig.Find<QPushButton>("SpeedButton7"), Qt::LeftButton);
  // SpeedButton7 shows the system log, which holds only the start line stamped at the rig's clock.
  EXPECT_EQ(memo->toPlainText(), QString::fromStdString(rig.Stamp() + " : Scheduler started"));

  WriteFile(rig.folder + "/log/Nightly.log", "line one\r\nline two\r\n");
  rig.dialogs.SetNextAnswer(QString::fromStdString(rig.folder + "/log/Nightly.log"));
  // SpeedButton8 opens a file dialog on the log folder with the log filter; CRLF line endings show
  // as plain line breaks and the final one is dropped.
  QTest::mouseClick(rig.Find<QPushButton>("SpeedButton8"), Qt::LeftButton);
  EXPECT_EQ(memo->toPlainText(), "line one\nline two");
  EXPECT_EQ(rig.dialogs.filters.last(), "Log files (*.log);;All files (*)");
  EXPECT_EQ(rig.dialogs.openFolders.last(), QString::fromStdString(rig.folder + "/log"));

  // A cancelled dialog leaves the memo as it was.
  rig.dialogs.SetNextAnswer(std::nullopt);
  QTest::mouseClick(rig.Find<QPushButton>("SpeedButton8"), Qt::LeftButton);
  EXPECT_EQ(memo->toPlainText(), "line one\nline two");

  // A log that cannot be read: its error in a box, the memo cleared.
  VyrApplication::Instance()->SetErrorPrompts(&rig.prompts);
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  rig.dialogs.SetNextAnswer(QString::fromStdString(rig.folder + "/log/missing.log"));
  QTest::mouseClick(rig.Find<QPushButton>("SpeedButton8"), Qt::LeftButton);
  VyrApplication::Instance()->SetErrorPrompts(nullptr);
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_TRUE(rig.prompts.asked[0].text.contains("missing.log"));
  EXPECT_EQ(memo->toPlainText(), "");
}

TEST(TaskListWindow, HelpWebAndAbout) {
  SchedulerWindowRig rig;
  rig.Start();
  // The English help file is opened first, then switching to Ukrainian changes the file opened by
  // the other help entry; the web entry opens an https address.
  QTest::mouseClick(rig.Find<QToolButton>("SpeedButton6"), Qt::LeftButton);
  rig.Action("Ukraine1")->trigger();
  rig.Action("howtouse1")->trigger();
  rig.Action("theWeb1")->trigger();
  ASSERT_EQ(rig.shell.opened.size(), 3);
  EXPECT_EQ(rig.shell.opened[0].toLocalFile(), QString::fromStdString(rig.folder + "/help/sched_eng.html"));
  EXPECT_EQ(rig.shell.opened[1].toLocalFile(), QString::fromStdString(rig.folder + "/help/SCHED_UKR.html"));
  EXPECT_EQ(rig.shell.opened[2].scheme(), "https");

  QDialog& about = rig.form().AboutBox();
  // About runs as a modal dialog, so a zero timer accepts it from inside its own event loop and
  // lets the trigger return.
  QTimer::singleShot(0, &about, [&about] { about.accept(); });
  rig.Action("About1")->trigger();
  EXPECT_EQ(about.findChild<QLabel*>("Version")->text(), QStringLiteral("Версия  1.0.1.0"));
  EXPECT_EQ(about.windowTitle(), "About");
  // The version label is checked in the interface language chosen above, and the box keeps its
  // fixed size.
  EXPECT_EQ(about.size(), QSize(451, 344));
}

TEST(TaskListWindow, TheAboutBoxIsCentredOnTheScreen) {
  SchedulerWindowRig rig;
  rig.Start();
  // The window is moved to a corner so a box centred on the window and one centred on the screen
  // would not coincide.
  rig.form().move(0, 0);
  QDialog& box = rig.form().AboutBox();
  QRect about;
  // The geometry is read from a 50 ms timer, after the dialog has been shown and placed, and the
  // box is then accepted.
  QTimer::singleShot(50, &box, [&box, &about] {
    about = box.frameGeometry();
    box.accept();
  });
  rig.Action("About3")->trigger();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(about.topLeft(), area.topLeft() + QPoint((area.width() - about.width()) / 2,
                                                     (area.height() - about.height()) / 2));
}

TEST(TaskListWindow, HelpWithoutAProgramToShowItSaysWhichFileItIs) {
  SchedulerWindowRig rig;
  rig.shell.opens = false;
  rig.Start();
  struct Case {
    const char* language;
    const char* command;  // the menu entries and the list tab's Help button all ask for help
    const char* file;
    const char* words;
  } cases[] = {
      {"English1", "SpeedButton6", "/help/sched_eng.html", "help file"},
      {"Russian1", "Help2", "/help/sched_rus.html", "файл справки"},
      {"Ukraine1", "howtouse1", "/help/SCHED_UKR.html", "файл довідки"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    rig.Action(c.language)->trigger();
    rig.prompts.SetNextAnswer(Prompts::Button::Ok);
    // SpeedButton6 is a tool button and the other commands are actions, so the lookup picks
    // whichever kind exists under that name.
    if (auto* button = rig.form().findChild<QToolButton*>(QString::fromLatin1(c.command)))
      QTest::mouseClick(button, Qt::LeftButton);
    else
      rig.Action(c.command)->trigger();
    ASSERT_FALSE(rig.prompts.asked.isEmpty());
    const ScriptedPrompts::Asked& box = rig.prompts.asked.last();
    EXPECT_EQ(box.icon, Prompts::Icon::Error);
    EXPECT_EQ(box.title, "Scheduler for VYR");
    // Each language's error box names the full path of its own help file, and the shell is still
    // asked to open it.
    EXPECT_TRUE(box.text.contains(QString::fromStdString(rig.folder + c.file))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.words))) << box.text.toStdString();
  }
  EXPECT_EQ(rig.prompts.asked.size(), 3);
  EXPECT_EQ(rig.shell.opened.size(), 3);

  // A desktop that shows the file says nothing more.
  rig.shell.opens = true;
  rig.Action("howtouse1")->trigger();
  EXPECT_EQ(rig.prompts.asked.size(), 3);
}

TEST(TaskListWindow, TheTrayMenuPutsTheEditorsListsBackButKeepsTheFields) {
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  rig.Find<QTableWidget>("StringGrid1")->setCurrentCell(1, 0);
  rig.Action("Edittask1")->trigger();
  ASSERT_EQ(rig.Find<QComboBox>("TestAt")->currentIndex(), 2);
  ASSERT_TRUE(rig.Find("Panel3")->isVisible());
  // Emitting aboutToShow stands for opening the tray menu, which resets the editor's lists to
  // their first entries.
  emit rig.form().TrayMenu().aboutToShow();
  EXPECT_EQ(rig.Find<QComboBox>("TestAt")->currentIndex(), 0);
  EXPECT_EQ(rig.Find<QComboBox>("File_test")->currentIndex(), 0);
  EXPECT_EQ(rig.Find<QComboBox>("DayToTest")->currentIndex(), 0);
  // The typed fields keep the loaded task's values, and the panels are not switched, so Panel3
  // stays visible.
  EXPECT_EQ(rig.Find<QLineEdit>("Rx_Name_edit")->text(), "Weekly");
  EXPECT_EQ(rig.Find<QLineEdit>("Rx_time_start")->text(), "11:30");
  EXPECT_TRUE(rig.Find("Panel3")->isVisible());
}

/*
 * Drives the whole scanner window through WindowRig's fakes and checks what the user sees. It
 * covers the layout after resizing, the option lock around a scan, help, web and About, the tray,
 * and switching language from a loaded profile. Each test builds its own rig and program, starts
 * the form, and then acts through named widgets and menu actions. It reads the results back from
 * the rig's recording shell, prompts and tray.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "platform/ProfileFile.h"
#include "scanner/window/WindowRig.h"

using namespace scanner;

TEST(WindowShell, ResizingFollowsTheDesignedArithmeticAndStopsAtTheMinimum) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  // The designed sizes are outer ones; resize() sets the inside.
  const QSize frame = form.frameGeometry().size() - form.size();
  // At an outer 800x600 the grid is 780 wide. Its first two columns are 60 and 30 percent of that,
  // 468 and 234, and the last gets the remaining 78 less the border.
  form.resize(QSize(800, 600) - frame);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().size() == QSize(800, 600); }));
  EXPECT_EQ(Find<QTreeWidget>(form, "TreeView1")->size(), QSize(710, 504));
  auto* grid = Find<QTableWidget>(form, "StringGrid1");
  EXPECT_EQ(grid->size(), QSize(780, 377));
  EXPECT_EQ(grid->columnWidth(0), 468);
  EXPECT_EQ(grid->columnWidth(1), 234);
  // The last column gives up the grid's 1 px border on each side: no horizontal scroll bar.
  EXPECT_EQ(grid->columnWidth(2), 78 - 2);
  for (const char* right : {"RadioGroup1", "GroupBox2", "Panel2", "GroupBox5"}) {
    EXPECT_EQ(Find<QWidget>(form, right)->x(), 394) << right;
    EXPECT_EQ(Find<QWidget>(form, right)->width(), 388) << right;
  }
  EXPECT_EQ(Find<QTableWidget>(form, "StringGrid2")->size(), QSize(776, 397));
  EXPECT_EQ(Find<QGroupBox>(form, "GroupBox3")->geometry().top(), 406);

  // Asking for less than the minimum leaves the outer size at 423x425.
  form.resize(300, 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().size() == QSize(423, 425); }));
}

TEST(WindowShell, TheOptionLockRestoresExactlyTheStatesOfBefore) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  auto* tabs = Find<QTabWidget>(form, "PageControl1");
  auto* redundant = Find<QCheckBox>(form, "CheckBox6");
  auto* analyser = Find<QCheckBox>(form, "CheckBox5");
  tabs->setCurrentIndex(1);
  // Ticking the analyser disables Redundant scan; this is the state the lock must give back after
  // the scan.
  ClickBox(analyser);  // "Redundant scan" is now disabled by its rule
  ASSERT_FALSE(redundant->isEnabled());
  tabs->setCurrentIndex(0);
  // A folder holding one file gives the fake engine something to scan. duringScan runs inside
  // BitBtn1Click, as the checked flag proves afterwards.
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  vyrtest::WriteFile((root + "a.exe").toStdString(), "x");
  Tick(form, root);
  bool checked = false;
  rig.fake.duringScan = [&](const QByteArray&) {
    tabs->setCurrentIndex(1);  // the user looks at the options during the scan
    checked = true;
    // isEnabledTo stops at the options page, so the box's own lock is what counts, not a disabled
    // parent.
    EXPECT_EQ(form.OptionLockState(), 2);
    EXPECT_FALSE(analyser->isEnabledTo(tabs->widget(1)));
  };
  form.BitBtn1Click();
  ASSERT_TRUE(checked);
  // Leaving the options page and coming back shows it afresh before the restored states are read.
  tabs->setCurrentIndex(0);
  tabs->setCurrentIndex(1);
  EXPECT_EQ(form.OptionLockState(), 1);
  EXPECT_TRUE(analyser->isEnabled());
  // Unlocking restores each box's former state instead of enabling all of them, so the box
  // disabled by its rule stays disabled.
  EXPECT_FALSE(redundant->isEnabled());  // as before the scan
  EXPECT_TRUE(Find<QCheckBox>(form, "CheckBox1")->isEnabled());
}

TEST(WindowShell, HelpWebAndAboutShowWhatTheyShould) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  Find<QAction>(form, "Contents1")->trigger();
  Find<QAction>(form, "theWeb1")->trigger();
  ASSERT_EQ(rig.shell.opened.size(), 2);
  EXPECT_EQ(rig.shell.opened[0].toLocalFile(),
            QString::fromUtf8(rig.programFolder) + "/Help/vyr32e.html");
  EXPECT_EQ(rig.shell.opened[1].scheme(), QStringLiteral("https"));

  // The check runs from a zero timer because the trigger below returns only after the box is
  // closed, so the box is read and closed while it is open.
  QTimer::singleShot(0, [&form] {
    TAboutBox& about = form.AboutBox();
    EXPECT_EQ(about.findChild<QLabel*>("Label1")->text(), QStringLiteral("Viruses: 3"));
    EXPECT_EQ(about.findChild<QLabel*>("Version")->text(),
              QStringLiteral("VYR v1.30a for Win32 (kernel v.7)"));
    about.findChild<QPushButton*>("OKButton")->click();
  });
  Find<QAction>(form, "About2")->trigger();
  EXPECT_FALSE(form.AboutBox().isVisible());
}

TEST(WindowShell, HelpWithoutAProgramToShowItSaysWhichFileItIs) {
  WindowRig rig;
  // With opens false the shell reports that it could not show the file, and the window then puts
  // up an error naming the help file.
  rig.shell.opens = false;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  struct Case {
    const char* language;
    const char* file;
    const char* words;
  } cases[] = {
      {"English1", "/Help/vyr32e.html", "help file"},
      {"Ukraine1", "/Help/vyr32u.html", "файл довідки"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Find<QAction>(form, c.language)->trigger();
    // Scripts the answer for the error box that the next trigger raises.
    rig.prompts.SetNextAnswer(Prompts::Button::Ok);
    Find<QAction>(form, "Contents1")->trigger();
    ASSERT_FALSE(rig.prompts.asked.isEmpty());
    const ScriptedPrompts::Asked& box = rig.prompts.asked.last();
    EXPECT_EQ(box.icon, Prompts::Icon::Error);
    EXPECT_TRUE(box.text.contains(QString::fromUtf8(rig.programFolder) + c.file)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.words))) << box.text.toStdString();
  }
  // One error per language, and the shell was still asked both times.
  EXPECT_EQ(rig.prompts.asked.size(), 2);
  EXPECT_EQ(rig.shell.opened.size(), 2);

  // A desktop that shows the file says nothing more.
  rig.shell.opens = true;
  Find<QAction>(form, "Contents1")->trigger();
  EXPECT_EQ(rig.prompts.asked.size(), 2);
}

TEST(WindowShell, MinimizingLeavesTheTrayIconAndATrayClickBringsTheWindowBack) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  EXPECT_TRUE(rig.tray.shown);
  EXPECT_EQ(rig.tray.toolTip, QStringLiteral("VYR v1.30a for Win32"));
  form.showMinimized();
  // With a tray available, minimizing hides the window; QTRY_VERIFY waits for the change.
  QTRY_VERIFY(!form.isVisible());
  // Calls the tray's activation handler as a click on the icon would.
  rig.tray.onActivated();
  QTRY_VERIFY(form.isVisible());
  EXPECT_FALSE(form.isMinimized());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("VYR v1.30a for Win32"));

  // Without a tray the minimized window stays where the user can reach it.
  WindowRig plain;
  plain.tray.available = false;
  ScannerProgram otherProgram(plain.Services({}, false));
  TMainForm& other = otherProgram.Form();
  Start(other);
  other.showMinimized();
  // Gives the minimize time to take effect before checking that it did not hide the window.
  QTest::qWait(50);
  EXPECT_TRUE(other.isVisible());
}

TEST(WindowShell, AProfileInRussianSwitchesTheWholeWindowAndKeepsTheLoadedValues) {
  const std::string profile = vyrtest::MakeTempDir() + "/ru.prf";
  vyrtest::WriteFile(profile,
                     "[Options]\r\nLang=2\r\nFile Mask=2\r\nUse proxy=1\r\nProxy server=proxy.lan\r\n"
                     "Proxy port=3128\r\n");
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  // The scripted file dialog hands back the profile when Load options asks for a file.
  rig.dialogs.SetNextAnswer(QString::fromStdString(profile));
  Find<QAction>(form, "Loadoptions1")->trigger();
  EXPECT_TRUE(Find<QAction>(form, "Russian1")->isChecked());
  EXPECT_FALSE(Find<QAction>(form, "English1")->isChecked());
  EXPECT_EQ(Find<QAction>(form, "Starttest1")->text(), QStringLiteral("Начать поиск"));
  // The title stays the same in every language.
  EXPECT_EQ(form.windowTitle(), QStringLiteral("VYR v1.30a for Win32"));
  EXPECT_TRUE(Find<QRadioButton>(form, "RadioGroup1Item1")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(form, "CheckBox11")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(form, "Edit2")->text(), QStringLiteral("proxy.lan"));
  EXPECT_EQ(Find<QSpinBox>(form, "SpinEdit1")->value(), 3128);

  // The Language menu switches back, and the help page follows.
  Find<QAction>(form, "English1")->trigger();
  EXPECT_EQ(Find<QAction>(form, "Starttest1")->text(), QStringLiteral("Start test"));
  // The help path follows the language: vyr32e.html for English, vyr32u.html for Ukrainian.
  EXPECT_TRUE(form.HelpFilePath().endsWith("Help/vyr32e.html"));
  Find<QAction>(form, "Ukraine1")->trigger();
  EXPECT_TRUE(form.HelpFilePath().endsWith("Help/vyr32u.html"));
  EXPECT_TRUE(Find<QAction>(form, "Ukraine1")->isChecked());
  EXPECT_FALSE(Find<QAction>(form, "English1")->isChecked());
}

/*
 * Drives the scanner's main window through WindowRig's fake engine, prompts, sounds and tray:
 * startup with a command-line file, with a folder or nothing, and without the engine library; a
 * scan from a ticked folder; the window title and tray tip its progress sets; and closing or
 * exiting during and outside a scan. Each test builds its own rig and ScannerProgram and calls
 * Start before using the form.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "platform/VyrApplication.h"
#include "scanner/window/WindowRig.h"

using namespace scanner;

TEST(ScannerStartup, AFileOnTheCommandLineIsScannedAtOnce) {
  WindowRig rig;
  // The second argument names a path that does not exist, and Label17 is expected to count a
  // single infection, from the sample copy.
  ScannerProgram program(rig.Services({CopyOfSample("eicar.com"), "/ignored/second"}, true));
  TMainForm& form = program.Form();
  Start(form);
  ASSERT_TRUE(form.EngineAvailable());
  EXPECT_GT(form.EngineInfo().virusesKnown, 0);
  EXPECT_EQ(Find<QLabel>(form, "Label17")->text(), QStringLiteral("1"));
  // After the command-line scan the window shows page 2 with Start enabled and Stop disabled, and
  // StopRequested stays set once the scan is over.
  EXPECT_EQ(Find<QTabWidget>(form, "PageControl1")->currentIndex(), 2);
  EXPECT_TRUE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>(form, "BitBtn2")->isEnabled());
  EXPECT_TRUE(form.State().StopRequested);
  // The scheme is read during the set-up, and Init sounds before the scan's own events.
  EXPECT_EQ(rig.schemeLoads, 1);
  // Asserted first so that first() is never called on an empty list.
  ASSERT_FALSE(rig.sounds.events.isEmpty());
  EXPECT_EQ(rig.sounds.events.first(), SoundEvent::Init);
  EXPECT_TRUE(rig.sounds.events.contains(SoundEvent::Infected));
}

TEST(ScannerStartup, AFolderAMissingPathOrNothingStartsNoScan) {
  const QByteArray folder = QByteArray::fromStdString(vyrtest::MakeTempDir());
  // A folder, a missing file, no arguments, and a sample listed after a folder: none of the four
  // may call the engine.
  const QList<QList<QByteArray>> argumentLists = {
      {folder}, {folder + "/missing.exe"}, {}, {folder, CopyOfSample("eicar.com")}};
  for (const auto& args : argumentLists) {
    WindowRig rig;
    ScannerProgram program(rig.Services(args, false));
    TMainForm& form = program.Form();
    Start(form);
    EXPECT_TRUE(rig.fake.calls.isEmpty());
    // The engine is still started once even though no scan runs.
    EXPECT_EQ(rig.fake.starts, 1);
    EXPECT_TRUE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
    EXPECT_EQ(Find<QTabWidget>(form, "PageControl1")->currentIndex(), 0);
  }
}

TEST(ScannerStartup, WithoutTheEngineTheWindowComesUpAndSaysWhatIsMissing) {
  WindowRig rig;
  // The program folder made here lacks libmorvex.so, which the single error box is expected to
  // name.
  const QByteArray empty = QByteArray::fromStdString(vyrtest::MakeProgramFolder(false, false));
  // The one queued Ok answers that error box; exactly one prompt is asserted below.
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  ScannerProgram program(rig.Services({CopyOfSample("eicar.com")}, true, empty));
  TMainForm& form = program.Form();
  Start(form);
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("libmorvex.so")));
  EXPECT_FALSE(form.EngineAvailable());
  EXPECT_FALSE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
  EXPECT_FALSE(Find<QAction>(form, "Starttest1")->isEnabled());
  // A count of 0 shows the command-line file was never scanned.
  EXPECT_EQ(Find<QLabel>(form, "Label17")->text(), QStringLiteral("0"));
}

TEST(ScannerWindow, ScanButtonScansTheTickedFolderWithLiveControls) {
  // Five .exe files and one .txt: the engine is expected to be called 5 times, so notes.txt is not
  // passed to it here.
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  for (int i = 0; i < 5; ++i) vyrtest::WriteFile((root + "f" + QByteArray::number(i) + ".exe").toStdString(), "x");
  vyrtest::WriteFile((root + "notes.txt").toStdString(), "x");
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  rig.fake.SetResult(root + "f3.exe", {2, "Demo.Tail", 1, 0, 1, true});
  form.Tree().AddUserFolder(root);
  const int node = form.Tree().LastNodeIndex();
  form.Tree().SetTicked(node, true);
  bool checkedDuringScan = false;
  // duringScan runs inside each engine call; the flag limits the checks to the first call, while
  // the scan is live: Start off, Stop and BitBtn4 on, the Options page disabled.
  rig.fake.duringScan = [&](const QByteArray&) {
    if (checkedDuringScan) return;
    checkedDuringScan = true;
    EXPECT_FALSE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>(form, "BitBtn2")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>(form, "BitBtn4")->isEnabled());
    EXPECT_FALSE(Find<QTabWidget>(form, "PageControl1")->widget(1)->isEnabled());
  };
  QTest::mouseClick(Find<QToolButton>(form, "BitBtn1"), Qt::LeftButton);
  EXPECT_TRUE(checkedDuringScan);
  EXPECT_EQ(rig.fake.calls.size(), 5);
  EXPECT_EQ(Find<QLabel>(form, "Label12")->text(), QStringLiteral("5"));
  EXPECT_EQ(Find<QLabel>(form, "Label17")->text(), QStringLiteral("1"));
  // After the scan the folder is unticked, the engine destroyed once, page 2 shown and the title
  // at 100%.
  EXPECT_FALSE(form.Tree().IsTicked(node));
  EXPECT_EQ(rig.fake.destroys, 1);
  EXPECT_TRUE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
  EXPECT_TRUE(Find<QTabWidget>(form, "PageControl1")->widget(1)->isEnabled());
  EXPECT_EQ(Find<QTabWidget>(form, "PageControl1")->currentIndex(), 2);
  EXPECT_EQ(form.ApplicationTitle(), QStringLiteral("VYR for Win32 100%"));
}

namespace {
// Qt appends the application display name to every window title once a program sets one;
// while none is set, the display name follows the application name.
bool DisplayNameIsSet() {
  const QString name = QCoreApplication::applicationName();
  // If the display name follows a probe application name, no display name of its own was set.
  QCoreApplication::setApplicationName(QStringLiteral("name-probe"));
  const bool set = QGuiApplication::applicationDisplayName() != QStringLiteral("name-probe");
  // The original name is restored so later tests see it unchanged.
  QCoreApplication::setApplicationName(name);
  return set;
}

// Scans a folder of `files` files, each of one kilobyte, ticked as a user folder.
void ScanAFolder(WindowRig& rig, TMainForm& form, int files) {
  // The trailing slash lets file names be appended directly, giving root/f0.exe, root/f1.exe and
  // so on.
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  for (int i = 0; i < files; ++i)
    vyrtest::WriteFile((root + "f" + QByteArray::number(i) + ".exe").toStdString(), std::string(1024, 'x'));
  Start(form);
  form.Options().SoundEffects = false;
  Tick(form, root);
  form.BitBtn1Click();
  EXPECT_EQ(rig.fake.calls.size(), files);
}
}  // namespace

TEST(ScannerWindow, TheProgressCaptionsLeaveTheWindowTitlesAsDesigned) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  ScanAFolder(rig, form, 2);
  EXPECT_EQ(form.ApplicationTitle(), QStringLiteral("VYR for Win32 100%"));
  // The progress title is the application's, for its error box, and never a suffix of the
  // windows' own captions.
  EXPECT_EQ(VyrApplication::Instance()->Title(), QStringLiteral("VYR for Win32 100%"));
  // With no display name set, Qt adds nothing to the form's own title below.
  EXPECT_FALSE(DisplayNameIsSet());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("VYR v1.30a for Win32"));
}

TEST(ScannerWindow, TheTrayTipFollowsTheApplicationHint) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  QStringList tips;
  // One tooltip is recorded per engine call, so two files give two entries.
  rig.fake.duringScan = [&](const QByteArray&) { tips.append(rig.tray.toolTip); };
  ScanAFolder(rig, form, 2);
  ASSERT_EQ(tips.size(), 2);
  // Set at the start of the scan; a user folder adds nothing to the expected size.
  EXPECT_EQ(tips[0], QStringLiteral("VYR v1.30a for Win32"));
  // After the scan the tip gains two spaces and 100%, and matches ApplicationHint exactly.
  EXPECT_EQ(rig.tray.toolTip, QStringLiteral("VYR v1.30a for Win32  100%"));
  EXPECT_EQ(rig.tray.toolTip, form.ApplicationHint());
}

TEST(ScannerShutdown, ClosingDuringAnEngineCallUnloadsOnlyAfterTheScanUnwound) {
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  for (int i = 0; i < 5; ++i) vyrtest::WriteFile((root + "f" + QByteArray::number(i) + ".exe").toStdString(), "x");
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  // Counts ProcessEnded emissions from here on.
  QSignalSpy ended(&form, &TMainForm::ProcessEnded);
  Start(form);
  form.Options().SoundEffects = false;
  Tick(form, root);
  rig.fake.duringScan = [&](const QByteArray&) {
    // calls already holds the current call when the callback runs, so a size of 1 marks the first
    // of the five calls.
    if (rig.fake.calls.size() != 1) return;
    // The close arrives while the engine processes messages in the middle of its call.
    rig.prompts.SetNextAnswer(Prompts::Button::Yes);
    form.close();
    // Inside the call nothing is unloaded yet, even though the close was accepted.
    EXPECT_EQ(rig.fake.unloads, 0);
  };
  form.BitBtn1Click();
  // The single prompt is the stop question; the scan stops after one call, the engine is unloaded
  // once after the call returned and never called again, and ProcessEnded fires once.
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Do you want stop scaning ?"));
  EXPECT_EQ(rig.fake.calls.size(), 1);
  EXPECT_EQ(rig.fake.stops, 1);
  EXPECT_EQ(rig.fake.unloads, 1);
  EXPECT_FALSE(rig.fake.unloadedDuringCall);
  EXPECT_EQ(rig.fake.callsAfterUnload, 0);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(form.isVisible());
  // The timer no longer reads the engine's text.
  form.Timer1Timer();
}

TEST(ScannerShutdown, ClosingWhenIdlePlaysExitAndUnloadsExitFromTheMenuDoesNeither) {
  {
    // Closing an idle window asks nothing, unloads the engine once, plays Exit and ends the
    // process.
    WindowRig rig;
    ScannerProgram program(rig.Services({}, false));
    TMainForm& form = program.Form();
    QSignalSpy ended(&form, &TMainForm::ProcessEnded);
    Start(form);
    form.close();  // idle: no question
    EXPECT_TRUE(rig.prompts.asked.isEmpty());
    EXPECT_EQ(rig.fake.unloads, 1);
    EXPECT_TRUE(rig.sounds.events.contains(SoundEvent::Exit));
    EXPECT_EQ(ended.count(), 1);
  }
  {
    // The Exit menu item hides the window and ends the process, but unloads nothing and plays no
    // Exit sound.
    WindowRig rig;
    ScannerProgram program(rig.Services({}, false));
    TMainForm& form = program.Form();
    QSignalSpy ended(&form, &TMainForm::ProcessEnded);
    Start(form);
    Find<QAction>(form, "Exit1")->trigger();
    EXPECT_EQ(rig.fake.unloads, 0);
    EXPECT_FALSE(rig.sounds.events.contains(SoundEvent::Exit));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(form.isVisible());
  }
}

TEST(ScannerShutdown, AnsweringNoKeepsTheScanAndTheWindow) {
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  for (int i = 0; i < 3; ++i) vyrtest::WriteFile((root + "f" + QByteArray::number(i) + ".exe").toStdString(), "x");
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  Tick(form, root);
  rig.fake.duringScan = [&](const QByteArray&) {
    if (rig.fake.calls.size() != 1) return;
    // Answering No to the stop question lets all three calls run, unloads nothing and keeps the
    // window shown.
    rig.prompts.SetNextAnswer(Prompts::Button::No);
    form.close();
  };
  form.BitBtn1Click();
  EXPECT_EQ(rig.fake.calls.size(), 3);
  EXPECT_EQ(rig.fake.unloads, 0);
  EXPECT_TRUE(form.isVisible());
}

/*
 * Tests ScanDriver through ScanRig, whose fakes record what the engine is handed, the findings
 * list, the window, sounds, prompts and the report. Each test builds real temporary folders, ticks
 * them and runs StartTest or ScanSingleFile. It then checks which paths reached the engine and in
 * what order, the counters, and how each engine result became a findings line and an action. The
 * message pump's hooks drive pause and stop; other tests cover progress taken from a drive's used
 * space, and the options and marks a window scan restores when it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>

#include "scanner/scan/ScanRig.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using vyrtest::MakeTempDir;
using vyrtest::WriteFile;

namespace {
// A fresh temporary folder with a trailing slash, so names can be appended to it directly.
QByteArray NewFolder() { return QByteArray::fromStdString(MakeTempDir()) + '/'; }

// Makes the parent folders, then a file of that many 'x' bytes; the size matters only to the
// progress test.
void Touch(const QByteArray& path, int bytes = 1) {
  fs::create_directories(fs::path(path.toStdString()).parent_path());
  WriteFile(path.toStdString(), std::string(static_cast<size_t>(bytes), 'x'));
}
}  // namespace

TEST(ScanDriver, WindowScanPassesExactlyTheChosenTypesOfAMixedFolder) {
  const QByteArray root = NewFolder();
  const char* exts[] = {".exe", ".EXE", ".doc", ".zip", ".txt", "", ".html", ".bat", ".gz", ".Scr"};
  // 300 files: every third one at the root, the others in sub/, cycling through ten extensions in
  // mixed case plus none, so each extension occurs 30 times.
  for (int i = 0; i < 300; ++i)
    Touch(root + (i % 3 ? "sub/" : "") + "f" + QByteArray::number(i) + exts[i % 10]);

  struct Case {
    int mask;
    bool archives;
    QStringList passed;  // extensions, lower case, that reach the engine
  };
  // The extensions, lower case, that each mask and archive setting must let through, compared with
  // the real walk below.
  const Case cases[] = {
      {1, false, {".exe", ".doc", ".html", ".bat", ".scr"}},
      {1, true, {".exe", ".doc", ".zip", ".html", ".bat", ".scr"}},
      {2, false, {".exe", ".bat", ".scr"}},
      {2, true, {".exe", ".zip", ".bat", ".scr"}},
      {3, false, {".exe", ".doc", ".zip", ".txt", "", ".html", ".bat", ".gz", ".scr"}},
      {4, false, {}},
  };
  for (const Case& c : cases) {
    // The trace value is mask times ten plus the archive flag, for example 11 for mask 1 with
    // archives on.
    SCOPED_TRACE(c.mask * 10 + c.archives);
    ScanRig rig;
    rig.options.FileMask = c.mask;
    rig.options.TestArchives = c.archives;
    rig.TickFolder(root);
    rig.driver.StartTest();
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
      // The extension is lower-cased because ".EXE" and ".Scr" must pass as ".exe" and ".scr"; the
      // expected names keep their original case.
      const QString ext = QString::fromLatin1(exts[i % 10]).toLower();
      if (c.passed.contains(ext))
        expected << QStringLiteral("%1f%2%3").arg(i % 3 ? "sub/" : "").arg(i).arg(exts[i % 10]);
    }
    expected.sort();
    // The paths reaching the engine, relative to root, must equal the sorted expectation exactly,
    // with nothing extra and nothing missing.
    EXPECT_EQ(rig.Examined(root), expected);
    EXPECT_EQ(rig.counters.Files, expected.size());
    // Only sub/ counts as a folder, because the ticked folder itself is not counted.
    EXPECT_EQ(rig.counters.Folders, 1);
  }
}

TEST(ScanDriver, CountsSubfoldersDepthFirstAndWalksDotFolders) {
  const QByteArray root = NewFolder();
  Touch(root + "top.exe");
  Touch(root + "a/a.exe");
  Touch(root + "a/b/b.exe");
  Touch(root + "a/b/c/c.exe");
  Touch(root + "d/d.exe");
  Touch(root + ".config/autostart/evil.exe");
  Touch(root + ".hidden.exe");
  ScanRig rig;
  rig.TickFolder(root);
  rig.driver.StartTest();

  // The ticked folder itself is not counted; every subfolder is, dot folders included.
  EXPECT_EQ(rig.counters.Folders, 6);
  EXPECT_TRUE(rig.Examined(root).contains(".config/autostart/evil.exe"));
  EXPECT_TRUE(rig.Examined(root).contains(".hidden.exe"));
  // A folder's files come before its subfolders' files.
  QList<QByteArray> order;
  for (const auto& call : rig.engine.calls) order.append(call.path.mid(root.size()));
  EXPECT_LT(order.indexOf("a/a.exe"), order.indexOf("a/b/b.exe"));
  EXPECT_LT(order.indexOf("a/b/b.exe"), order.indexOf("a/b/c/c.exe"));
  // top.exe and .hidden.exe are the root's only files, so between them they take the first two
  // places.
  EXPECT_LT(order.indexOf("top.exe"), 2);
  EXPECT_LT(order.indexOf(".hidden.exe"), 2);
  // LocationPath is left at the ticked folder that was scanned.
  EXPECT_EQ(rig.options.LocationPath, root);
}

TEST(ScanDriver, StopActsBetweenEntriesAndTheScanEndsNormally) {
  const QByteArray root = NewFolder();
  for (int i = 0; i < 50; ++i) Touch(root + "f" + QByteArray::number(i) + ".exe");
  ScanRig rig;
  // This policy must come through the stop unchanged.
  rig.options.InfectedAction = 4;
  rig.TickFolder(root);
  // The pump runs before each entry is handed over, so stopping at the tenth pump call leaves nine
  // engine calls.
  rig.pump.onProcess = [&](int n) {
    if (n == 10) rig.driver.Stop();
  };
  rig.driver.StartTest();

  EXPECT_EQ(rig.engine.calls.size(), 9);  // the tenth entry was not handed over
  // After a stop the scan still ends normally: the engine is stopped once and destroyed once, the
  // objects are unticked, the controls go on and then off, and the title reaches 100%.
  EXPECT_EQ(rig.engine.stops, 1);
  EXPECT_TRUE(rig.state.StopRequested);
  EXPECT_EQ(rig.engine.destroys, 1);
  EXPECT_EQ(rig.objects.unticks, 1);
  EXPECT_EQ(rig.view.controls, (QList<bool>{true, false}));
  EXPECT_EQ(rig.view.titles.last(), QStringLiteral("VYR for Win32 100%"));
  EXPECT_EQ(rig.options.InfectedAction, 4);
}

TEST(ScanDriver, PauseWaitsAfterTheEntryInHandAndStopEndsTheWait) {
  const QByteArray root = NewFolder();
  for (int i = 0; i < 20; ++i) Touch(root + "f" + QByteArray::number(i) + ".exe");
  ScanRig rig;
  rig.TickFolder(root);
  int scannedWhenPaused = -1;
  // Pause is toggled at the fifth pump call; the driver then keeps waiting in onWait until the
  // third wait resumes it.
  rig.pump.onProcess = [&](int n) {
    if (n == 5) rig.driver.TogglePause();
  };
  rig.pump.onWait = [&](int n) {
    if (n == 1) scannedWhenPaused = rig.engine.calls.size();
    if (n == 3) rig.driver.TogglePause();  // resume
  };
  rig.driver.StartTest();
  EXPECT_EQ(scannedWhenPaused, 5);  // the fifth entry was finished before the wait
  EXPECT_EQ(rig.pump.waits, 3);
  EXPECT_EQ(rig.engine.calls.size(), 20);
  EXPECT_EQ(rig.view.pauseControls, (QList<bool>{true, false}));
  EXPECT_TRUE(rig.view.statusTexts.contains(QStringLiteral("Pause")));

  // Stop while paused: the wait ends, the scan stops, the next scan starts unpaused.
  ScanRig again;
  again.TickFolder(root);
  again.pump.onProcess = [&](int n) {
    // Here the pause comes after two entries and the second wait stops the scan.
    if (n == 2) again.driver.TogglePause();
  };
  again.pump.onWait = [&](int n) {
    if (n == 2) again.driver.Stop();
  };
  again.driver.StartTest();
  EXPECT_EQ(again.engine.calls.size(), 2);
  EXPECT_EQ(again.pump.waits, 2);
  again.pump.onProcess = nullptr;
  // The next scan starts unpaused and walks all 20 files, so the engine calls total 2 + 20 = 22.
  again.TickFolder(root);
  again.driver.StartTest();
  EXPECT_FALSE(again.state.Paused);
  EXPECT_EQ(again.engine.calls.size(), 22);
}

TEST(ScanDriver, WithNothingTickedTheScanStillOpensAndSummarisesTheReport) {
  ScanRig rig;
  // Report on and nothing ticked: the report is still opened and summarised once, and LocationPath
  // falls back to "/".
  rig.options.ReportFile = true;
  rig.driver.StartTest();
  EXPECT_EQ(rig.report.opens, 1);
  EXPECT_EQ(rig.report.summaries, 1);
  EXPECT_EQ(rig.options.LocationPath, QByteArray("/"));
  EXPECT_EQ(rig.view.titles.last(), QStringLiteral("VYR for Win32 100%"));
  EXPECT_EQ(rig.view.hints.last(), QStringLiteral("VYR v1.30a for Win32  100%"));
  EXPECT_EQ(rig.sounds.events, (QList<SoundEvent>{SoundEvent::Start, SoundEvent::Stop}));
  // With no findings, the reports tab is not shown.
  EXPECT_EQ(rig.view.reportsTabShown, 0);
}

TEST(ScanDriver, AnEmptyDriveIsReportedAlsoAfterStop) {
  const QByteArray root = NewFolder();
  Touch(root + "a.exe");
  Touch(root + "b.exe");
  ScanRig rig;
  // A fixed drive, a CD and a removable drive, where only the fixed one has a space entry in the
  // fake volumes.
  rig.objects.ticked = {{root, TargetKind::FixedDrive},
                        {"/media/cdrom/", TargetKind::CdDrive},
                        {"/media/stick/", TargetKind::RemovableDrive}};
  rig.volumes.spaces[root] = {1000 * 1024, 0};
  // Stop comes at the first pump call, before any file on the fixed drive; the other two drives
  // are still each reported empty, with a beep and a prompt answered Ok.
  rig.pump.onProcess = [&](int n) {
    if (n == 1) rig.driver.Stop();
  };
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  rig.driver.StartTest();
  ASSERT_EQ(rig.prompts.asked.size(), 2);
  EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Drive is empty"));
  EXPECT_EQ(rig.view.beeps, 2);
  EXPECT_TRUE(rig.engine.calls.isEmpty());
  EXPECT_EQ(rig.options.LocationPath, QByteArray("/media/stick/"));
}

TEST(ScanDriver, ProgressFollowsTheUsedSpaceOfTickedFixedDrivesAndStopsAt100) {
  const QByteArray root = NewFolder();
  // 4 files of 100 KB against 200 KB of used space: 50 %, 100 %, then more stays 100 %.
  for (int i = 0; i < 4; ++i) Touch(root + "f" + QByteArray::number(i) + ".exe", 100 * 1024);
  ScanRig rig;
  rig.objects.ticked = {{root, TargetKind::FixedDrive}, {root + "nothing/", TargetKind::Folder}};
  // 1000 KB in all and 800 KB free leave 200 KB used as the expected size; the ticked folder
  // nothing/ adds no space.
  rig.volumes.spaces[root] = {1000 * 1024, 800 * 1024};
  rig.driver.StartTest();
  EXPECT_EQ(rig.state.ExpectedKB, 200);
  // The title changes only when the rounded percentage does.
  EXPECT_EQ(rig.view.titles,
            (QStringList{"VYR v1.30a for Win32", "VYR for Win32 50%", "VYR for Win32 100%",
                         "VYR for Win32 100%"}));
}

TEST(ScanDriver, ReportsEachResultByItsStatus) {
  const QByteArray root = NewFolder();
  for (const char* n : {"msg.exe", "sus.exe", "inf.exe", "io.exe", "clean.exe", "pack.exe"})
    Touch(root + n);
  ScanRig rig;
  // The first value is the status: 0 shows the message as it is, 1 is suspicious, 2 infected and 3
  // an I/O error, as the expected texts below show.
  rig.engine.SetResult(root + "msg.exe", {0, "password protected"});
  rig.engine.SetResult(root + "sus.exe", {1, "Heur.Dropper", 0});
  rig.engine.SetResult(root + "inf.exe", {2, "Demo.Tail", 1, 0, 1, true});
  rig.engine.SetResult(root + "io.exe", {3, "Permission denied"});
  // An archive whose own result is not reported, followed by an infected file.
  rig.engine.SetResult(root + "pack.exe", {2, "Inner", 1, 2, 5, true});
  rig.TickFolder(root);
  rig.driver.StartTest();

  QMap<QByteArray, QPair<QString, QString>> lines;
  for (const auto& l : rig.findingsView.lines) lines[l.object.mid(root.size())] = {l.status, l.action};
  EXPECT_EQ(lines.value("msg.exe").first, QStringLiteral("password protected"));
  EXPECT_EQ(lines.value("sus.exe").first, QStringLiteral("suspicious: Heur.Dropper"));
  EXPECT_EQ(lines.value("inf.exe").first, QStringLiteral("infected: Demo.Tail"));
  EXPECT_EQ(lines.value("io.exe").first, QStringLiteral("I/O Error (1)"));
  // A clean file gives no line, and neither does the archive, whose own result is not reported.
  EXPECT_FALSE(lines.contains("clean.exe"));
  EXPECT_FALSE(lines.contains("pack.exe"));
  EXPECT_EQ(rig.counters.VirusBodies, 1);
  EXPECT_EQ(rig.counters.Suspicious, 1);
  EXPECT_EQ(rig.counters.Viruses, 2);
  EXPECT_EQ(rig.counters.Archives, 1);
  // The counts come from the engine's per-call results, not from the six files on disk, so Files
  // reaches 10.
  EXPECT_EQ(rig.counters.Files, 10);
  EXPECT_EQ(rig.counters.FindingsLines, 4);
  EXPECT_EQ(rig.findingsView.hint, QStringLiteral("4"));
  EXPECT_EQ(rig.sounds.events.count(SoundEvent::Infected), 1);
  EXPECT_EQ(rig.sounds.events.count(SoundEvent::Suspicious), 1);
  EXPECT_EQ(rig.sounds.events.count(SoundEvent::Error), 1);
  EXPECT_EQ(rig.view.reportsTabShown, 1);
}

TEST(ScanDriver, AfterAPackedArchiveTheNextInfectedFileIsStillReported) {
  const QByteArray first = NewFolder();
  const QByteArray second = NewFolder();
  Touch(first + "a.zip");
  Touch(second + "b.exe");
  ScanRig rig;
  // The archive's own result is not listed, and that must not keep the infected file in the next
  // folder from being listed and cured under policy 3.
  rig.engine.SetResult(first + "a.zip", {2, "Inner", 1, 2, 3, true});
  rig.engine.SetResult(second + "b.exe", {2, "Demo.Head", 1, 0, 1, true});
  rig.options.FileMask = 3;
  rig.options.InfectedAction = 3;
  rig.TickFolder(first);
  rig.TickFolder(second);
  rig.driver.StartTest();
  ASSERT_EQ(rig.findingsView.lines.size(), 1);
  EXPECT_EQ(rig.findingsView.lines[0].object, second + "b.exe");
  EXPECT_EQ(rig.findingsView.lines[0].action, QStringLiteral("Cured"));
}

TEST(ScanDriver, TreatmentPolicyDecidesTheSecondCall) {
  struct Case {
    int policy;
    std::uint8_t cureCode;
    std::int32_t archiveKind;
    int expectedAction;  // -1: no second call
    const char* actionText;
  };
  // Each case is policy, cure code, archive kind, then the second call expected. Policy 1 never
  // makes one. Policy 3 cures only with code 1 and kind 0. Policy 4 deletes with code 2 but not
  // with code 0. Policy 5 cures with code 1, deletes with code 2, and deletes rather than cures
  // when the kind is 1.
  const Case cases[] = {
      {1, 1, 0, -1, ""},        {3, 1, 0, 1, "Cured"},    {3, 2, 0, -1, ""},
      {4, 2, 0, 2, "Deleted"},  {4, 0, 0, -1, ""},        {5, 1, 0, 1, "Cured"},
      {5, 2, 0, 2, "Deleted"},  {3, 1, 1, -1, ""},        {5, 1, 1, 2, "Deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.policy << "/" << int(c.cureCode) << "/" << c.archiveKind);
    const QByteArray root = NewFolder();
    Touch(root + "x.exe");
    ScanRig rig;
    rig.options.InfectedAction = c.policy;
    rig.engine.SetResult(root + "x.exe", {2, "V", c.cureCode, c.archiveKind, 1, true});
    rig.TickFolder(root);
    rig.driver.StartTest();
    // One call for the examination, and a second only when the policy treats the file.
    ASSERT_EQ(rig.engine.calls.size(), c.expectedAction < 0 ? 1 : 2);
    if (c.expectedAction >= 0) {
      EXPECT_EQ(rig.engine.calls[1].action, c.expectedAction);
    }
    ASSERT_EQ(rig.findingsView.lines.size(), 1);
    EXPECT_EQ(rig.findingsView.lines[0].action, QString::fromLatin1(c.actionText));
    EXPECT_EQ(rig.counters.Disinfected, QString(c.actionText) == "Cured" ? 1 : 0);
    EXPECT_EQ(rig.counters.Deleted, QString(c.actionText) == "Deleted" ? 1 : 0);
  }
}

TEST(ScanDriver, EngineIndicationsBecomePackLines) {
  const QByteArray root = NewFolder();
  Touch(root + "box.zip");
  ScanRig rig;
  rig.options.FileMask = 3;
  // The archive's own result has no name and is not listed. During its scan the engine reports
  // three inner objects through ExternalIndicate: flags false,true give infected, true,false
  // suspicious, and false,false the text as it is.
  rig.engine.SetResult(root + "box.zip", {2, "", 0, 2, 3, false});
  rig.engine.duringScan = [&](const QByteArray& path) {
    rig.driver.ExternalIndicate(path + "/a.exe", "Demo.Tail", false, true);
    rig.driver.ExternalIndicate(path + "/b.js", "Heur.Script", true, false);
    rig.driver.ExternalIndicate(path + "/c.doc", "encrypted", false, false);
  };
  rig.TickFolder(root);
  rig.driver.StartTest();
  ASSERT_EQ(rig.findingsView.lines.size(), 3);
  EXPECT_EQ(rig.findingsView.lines[0].status, QStringLiteral("infected: Demo.Tail"));
  EXPECT_EQ(rig.findingsView.lines[1].status, QStringLiteral("suspicious: Heur.Script"));
  EXPECT_EQ(rig.findingsView.lines[2].status, QStringLiteral("encrypted"));
  // Objects inside an archive are only listed, with the action "Pack".
  for (const auto& l : rig.findingsView.lines) EXPECT_EQ(l.action, QStringLiteral("Pack"));
  EXPECT_EQ(rig.counters.VirusBodies, 1);
  EXPECT_EQ(rig.counters.Suspicious, 1);
  EXPECT_EQ(rig.counters.Archives, 1);
}

TEST(ScanDriver, WalkNeverFollowsLinksNorOpensSpecialFilesAndKeepsNameBytes) {
  const QByteArray root = NewFolder();
  const QByteArray outside = NewFolder();
  Touch(outside + "elsewhere.exe");
  Touch(root + "real.exe");
  // A link to a folder, a link to a file and a FIFO named .exe must all stay unopened, while the
  // Latin-1 folder and file names must reach the engine with their bytes unchanged.
  ASSERT_EQ(symlink(outside.constData(), (root + "linkdir").constData()), 0);
  ASSERT_EQ(symlink((outside + "elsewhere.exe").constData(), (root + "link.exe").constData()), 0);
  ASSERT_EQ(mkfifo((root + "pipe.exe").constData(), 0600), 0);
  const QByteArray latin1Folder = root + "caf\xe9/";
  Touch(latin1Folder + "na\xefve.exe");
  ScanRig rig;
  rig.options.FileMask = 3;
  rig.TickFolder(root);
  rig.driver.StartTest();
  QList<QByteArray> paths;
  for (const auto& c : rig.engine.calls) paths.append(c.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (QList<QByteArray>{latin1Folder + "na\xefve.exe", root + "real.exe"}));
  // Only the Latin-1 folder counts; the linked folder is not entered.
  EXPECT_EQ(rig.counters.Folders, 1);
}

TEST(ScanDriver, AVeryDeepTreeIsWalkedToTheBottom) {
  const QByteArray root = NewFolder();
  QByteArray path = root;
  const int depth = 1000;  // about half of what PATH_MAX allows with one-letter names
  for (int i = 0; i < depth; ++i) path += "d/";
  fs::create_directories(path.toStdString());
  Touch(path + "bottom.exe");
  ScanRig rig;
  rig.TickFolder(root);
  rig.driver.StartTest();
  // Each of the 1000 levels is counted, and the one file at the bottom is reached.
  EXPECT_EQ(rig.counters.Folders, depth);
  ASSERT_EQ(rig.engine.calls.size(), 1);
  EXPECT_EQ(rig.engine.calls[0].path, path + "bottom.exe");
}

TEST(ScanDriver, TimerShowsTheEngineObjectEverySecondTickOnlyWhileScanning) {
  ScanRig rig;
  // While idle, ticks show nothing.
  rig.driver.Timer1Timer("/idle");
  rig.driver.Timer1Timer("/idle");
  EXPECT_TRUE(rig.view.statusPaths.isEmpty());  // idle: nothing shown

  // Clearing StopRequested makes the driver act as if a scan were running; only every second tick
  // shows the engine's object, and it pumps messages once.
  rig.state.StopRequested = false;
  rig.state.TimerTicks = 0;
  rig.driver.Timer1Timer("/big.iso");
  EXPECT_TRUE(rig.view.statusPaths.isEmpty());
  rig.driver.Timer1Timer("/big.iso");
  EXPECT_EQ(rig.view.statusPaths, (QList<QByteArray>{"/big.iso"}));
  EXPECT_EQ(rig.pump.processed, 1);

  // While paused the panel keeps "Pause".
  rig.state.Paused = true;
  // While paused, two more ticks add no path.
  rig.driver.Timer1Timer("/big.iso");
  rig.driver.Timer1Timer("/big.iso");
  EXPECT_EQ(rig.view.statusPaths.size(), 1);
}

TEST(ScanDriver, WindowScanRestoresPolicyResetsMarksAndOffersRestart) {
  const QByteArray root = NewFolder();
  Touch(root + "x.exe");
  ScanRig rig;
  // A window scan must hand the engine zeroed marks, put back the policy changed during the scan,
  // and, since RebootNeeded was set, offer a restart, which the Yes answer carries out once.
  rig.marks[42] = 0xff;
  rig.options.InfectedAction = 3;
  rig.engine.SetResult(root + "x.exe", {2, "V", 1, 0, 1, true});
  rig.engine.duringScan = [&](const QByteArray&) {
    rig.options.InfectedAction = 4;  // as an "all" button in the dialog would
    rig.state.RebootNeeded = true;   // as a deletion put off until restart would
  };
  rig.TickFolder(root);
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  rig.driver.StartTest();
  EXPECT_TRUE(rig.engine.marksSeenZero);
  EXPECT_EQ(rig.options.InfectedAction, 3);
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Reboot PC ?"));
  EXPECT_EQ(rig.session.reboots, 1);
  // The modes a window scan passes to the engine; a single-file scan passes other ones, shown in
  // the next test.
  EXPECT_EQ(rig.engine.calls[0].engineMode, 2927u);
  EXPECT_EQ(rig.engine.calls[0].archiveMode, 0);
}

TEST(ScanDriver, SingleFileScanKeepsMarksPolicyAndEngineState) {
  const QByteArray root = NewFolder();
  Touch(root + "eicar.com");
  ScanRig rig;
  rig.marks[7] = 1;
  rig.options.InfectedAction = 3;
  rig.options.TestArchives = true;
  rig.options.RedundantScan = true;
  rig.engine.SetResult(root + "eicar.com", {2, "EICAR-Test-File", 2, 0, 1, true});
  rig.engine.duringScan = [&](const QByteArray&) { rig.options.InfectedAction = 4; };
  // A single-file scan keeps the marks and the policy the dialog set, does not destroy the engine,
  // and leaves StopRequested set when it ends.
  rig.driver.ScanSingleFile(root + "eicar.com");
  EXPECT_FALSE(rig.engine.marksSeenZero);
  EXPECT_EQ(rig.options.InfectedAction, 4);
  EXPECT_EQ(rig.engine.destroys, 0);
  EXPECT_EQ(rig.counters.VirusBodies, 1);
  EXPECT_EQ(rig.view.reportsTabShown, 1);
  EXPECT_TRUE(rig.state.StopRequested);
  EXPECT_EQ(rig.engine.calls[0].engineMode, 4095u);
  EXPECT_EQ(rig.engine.calls[0].archiveMode, -1);
}

TEST(ScanDriver, TheDialogIsAskedAndItsAllAnswersHoldForTheRestOfTheScan) {
  const QByteArray first = NewFolder();
  const QByteArray second = NewFolder();
  const QByteArray third = NewFolder();
  Touch(first + "a.exe");
  Touch(second + "b.exe");
  Touch(third + "c.exe");
  ScanRig rig;
  rig.options.InfectedAction = 2;
  rig.engine.SetResult(first + "a.exe", {2, "Demo.Append", 1, 0, 1, true});
  rig.engine.SetResult(second + "b.exe", {2, "EICAR-Test-File", 2, 0, 1, true});
  rig.engine.SetResult(third + "c.exe", {2, "Demo.Prepend", 1, 0, 1, true});
  // Only the first infected file asks the dialog, and its "Cure All" answer decides the files
  // after it.
  rig.infection.answers = {{1, 3}};  // "Cure All"
  for (const QByteArray& f : {first, second, third}) rig.TickFolder(f);
  rig.driver.StartTest();

  // The dialog is asked once, for a file with cure code 1. b.exe, with code 2, is left because
  // Cure All only cures, c.exe is cured without asking, and the radio group's policy 2 comes back
  // at the end.
  ASSERT_EQ(rig.infection.asked.size(), 1);
  EXPECT_EQ(rig.infection.asked[0].cureCode, 1);
  EXPECT_EQ(rig.sounds.events.count(SoundEvent::Dialog), 1);
  // Cured, left (not curable), cured without asking; the radio group's policy comes back.
  ASSERT_EQ(rig.findingsView.lines.size(), 3);
  EXPECT_EQ(rig.findingsView.lines[0].action, QStringLiteral("Cured"));
  EXPECT_EQ(rig.findingsView.lines[1].action, QString());
  EXPECT_EQ(rig.findingsView.lines[2].action, QStringLiteral("Cured"));
  EXPECT_EQ(rig.counters.Disinfected, 2);
  EXPECT_EQ(rig.sounds.events.count(SoundEvent::Cured), 2);
  EXPECT_EQ(rig.options.InfectedAction, 2);
}

TEST(ScanDriver, AnIncompleteReportIsToldOnceWhenTheScanEnds) {
  ScanRig rig;
  rig.options.ReportFile = true;
  // A failure already waiting in the fake report is taken when the scan ends and shown once, as an
  // error prompt.
  rig.report.failure = QStringLiteral("The report file /x/Report.txt is incomplete: No space left on device.");
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  rig.driver.StartTest();
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_TRUE(rig.report.failure.isEmpty());  // taken
  EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("incomplete")));
  EXPECT_EQ(rig.prompts.asked[0].icon, Prompts::Icon::Error);
}

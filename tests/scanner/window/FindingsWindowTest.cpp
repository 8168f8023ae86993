/*
 * Runs scans end to end through the main window and checks what they leave behind. Each test
 * builds a WindowRig and a ScannerProgram, calls Start on the form and sets options. It then ticks
 * a folder and runs the scan with BitBtn1Click. After the scan it reads the findings grid
 * "StringGrid1", the counters, the recorded sounds, the report file and the files on disk.
 * SampleFolder provides copies of the built samples. GridLines and RowOf read grid rows, and
 * Offered drives the findings pop-up menu. The tests cover each infected-file policy, the
 * infection dialog, copying and deleting from the grid, a refused deletion that waits for runonce,
 * nested archives and ClamAV database signatures.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>

#include "platform/Registry.h"
#include "scanner/window/WindowRig.h"
#include "support/ArchiveMaker.h"
#include "support/ClamSignatures.h"

using namespace scanner;

namespace fs = std::filesystem;

namespace {
// A folder with the EICAR file, one sample of each curable demo family and clean files.
struct SampleFolder {
  // Each SampleFolder is a fresh temporary folder, so test cases never share or reuse treated
  // files.
  std::string dir = vyrtest::MakeTempDir();
  SampleFolder() {
    for (const char* name : {"eicar.com", "demo-appended.exe", "demo-prepended.com", "demo-host.exe",
                             "clean.txt"})
      fs::copy_file(vyrtest::BuiltProgramFolder() + "/samples/" + name, dir + "/" + name);
  }
  QByteArray Path(const char* name) const { return QByteArray::fromStdString(dir + "/" + name); }
  std::string Bytes(const char* name) const { return vyrtest::ReadFile(dir + "/" + name); }
  bool Exists(const char* name) const { return fs::exists(dir + "/" + name); }
};

struct Line {
  QString object, status, action;
};

// Maps each finding to its line, keyed by the text after the last '/'; two findings with the same
// file name would collapse into one entry.
QMap<QString, Line> GridLines(TMainForm& form) {
  auto* grid = Find<QTableWidget>(form, "StringGrid1");
  QMap<QString, Line> lines;
  // The last grid row is the empty row below the lines, so r + 1 < rowCount stops before it.
  for (int r = 0; r + 1 < grid->rowCount(); ++r) {
    const QString object = grid->item(r, 0)->text();
    lines[object.section('/', -1)] = {object, grid->item(r, 1)->text(), grid->item(r, 2)->text()};
  }
  return lines;
}

struct Outcome {
  const char* eicar;
  const char* appended;
  const char* prepended;
};
}  // namespace

TEST(Findings, EachPolicyGivesItsActionsCountersSoundsAndReportLines) {
  struct Case {
    int policy;
    Outcome actions;
  };
  // Read from the table: policy 1 leaves every finding alone and 3 cures the two demo files but
  // leaves EICAR. Policy 4 deletes all three, and 5 cures the demo files and deletes EICAR.
  const Case cases[] = {{1, {"", "", ""}},
                        {3, {"", "Cured", "Cured"}},
                        {4, {"Deleted", "Deleted", "Deleted"}},
                        {5, {"Deleted", "Cured", "Cured"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    const SampleFolder samples;
    // Read before scanning, so a cured appended file can be compared with the clean host
    // afterwards.
    const std::string host = samples.Bytes("demo-host.exe");
    WindowRig rig;
    ScannerProgram program(rig.Services({}, true));
    TMainForm& form = program.Form();
    Start(form);
    form.Options().InfectedAction = c.policy;
    form.Options().ReportFile = true;
    form.Options().ReportOverride = true;
    Tick(form, QByteArray::fromStdString(samples.dir));
    // Drops the sounds made while starting and ticking, so the counts below and the Start and Stop
    // at either end belong to the scan alone.
    rig.sounds.events.clear();
    form.BitBtn1Click();

    const auto lines = GridLines(form);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines["eicar.com"].status, QStringLiteral("infected: EICAR-Test-File"));
    EXPECT_EQ(lines["demo-appended.exe"].status, QStringLiteral("infected: Demo.Append"));
    EXPECT_EQ(lines["demo-prepended.com"].status, QStringLiteral("infected: Demo.Prepend"));
    EXPECT_EQ(lines["eicar.com"].action, QString::fromLatin1(c.actions.eicar));
    EXPECT_EQ(lines["demo-appended.exe"].action, QString::fromLatin1(c.actions.appended));
    EXPECT_EQ(lines["demo-prepended.com"].action, QString::fromLatin1(c.actions.prepended));

    // For policy 5, for example: cured = 0 + 1 + 1 = 2 and deleted = 1 + 0 + 0 = 1.
    const int cured = (QString(c.actions.appended) == "Cured") + (QString(c.actions.prepended) == "Cured");
    const int deleted = (QString(c.actions.eicar) == "Deleted") +
                        (QString(c.actions.appended) == "Deleted") +
                        (QString(c.actions.prepended) == "Deleted");
    // Files, VirusBodies and Viruses are the same for every policy; only Disinfected and Deleted
    // follow the actions.
    EXPECT_EQ(form.Counters().Files, 4);
    EXPECT_EQ(form.Counters().VirusBodies, 3);
    EXPECT_EQ(form.Counters().Viruses, 3);
    EXPECT_EQ(form.Counters().Disinfected, cured);
    EXPECT_EQ(form.Counters().Deleted, deleted);
    EXPECT_EQ(rig.sounds.events.count(SoundEvent::Infected), 3);
    EXPECT_EQ(rig.sounds.events.count(SoundEvent::Cured), cured);
    EXPECT_EQ(rig.sounds.events.count(SoundEvent::Deleted), deleted);
    EXPECT_EQ(rig.sounds.events.first(), SoundEvent::Start);
    EXPECT_EQ(rig.sounds.events.last(), SoundEvent::Stop);

    // The files themselves: cured back to the host, deleted, or left.
    if (QString(c.actions.appended) == "Cured") {
      EXPECT_EQ(samples.Bytes("demo-appended.exe"), host);
    }
    EXPECT_EQ(samples.Exists("eicar.com"), QString(c.actions.eicar) != "Deleted");
    // demo-host.exe is never a finding, so no policy touches it.
    EXPECT_TRUE(samples.Exists("demo-host.exe"));

    // The report holds the same lines.
    const std::string report = vyrtest::ReadFile(rig.programFolder.toStdString() + "/Report.txt");
    for (const auto& line : lines) {
      // Each report line is the object, a tab, " - ", the status, two spaces, the action and CRLF.
      // Under policy 1 the action is empty, so the line ends in two spaces and CRLF.
      const std::string expected = line.object.toStdString() + "\t - " + line.status.toStdString() +
                                   "  " + line.action.toStdString() + "\r\n";
      EXPECT_NE(report.find(expected), std::string::npos) << expected;
    }
    EXPECT_NE(report.find("Files tested    : 4\r\n"), std::string::npos);
  }
}

TEST(Findings, TheDialogIsAnsweredByItsButtons) {
  const SampleFolder samples;
  WindowRig rig;
  ScannerProgram program(rig.Services({}, true));
  TMainForm& form = program.Form();
  Start(form);
  form.Options().InfectedAction = 2;
  Tick(form, QByteArray::fromStdString(samples.dir));
  int dialogs = 0;
  bool cureOfferedForEicar = true;
  // BitBtn1Click returns only after the whole scan, so each dialog is answered from this timer's
  // timeout. The timer fires while the dialog waits for its answer.
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    TForm2& dialog = form.InfectionDialog();
    // The timer also fires between dialogs, and those ticks are ignored.
    if (!dialog.isVisible()) return;
    ++dialogs;
    auto* cure = dialog.findChild<QPushButton*>(QStringLiteral("Button2"));
    const bool eicar = dialog.findChild<QLabel*>(QStringLiteral("Label2"))->text() == "EICAR-Test-File";
    // Cure counts as offered if either Button2 or Button5 is enabled; the test expects neither for
    // EICAR.
    if (eicar) cureOfferedForEicar = cure->isEnabled() ||
                                     dialog.findChild<QPushButton*>(QStringLiteral("Button5"))->isEnabled();
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("Infected by"));
    (eicar ? dialog.findChild<QPushButton*>(QStringLiteral("Button3")) : cure)->click();
  });
  answerer.start(20);
  form.BitBtn1Click();
  answerer.stop();

  EXPECT_EQ(dialogs, 3);
  EXPECT_FALSE(cureOfferedForEicar);
  const auto lines = GridLines(form);
  EXPECT_EQ(lines["eicar.com"].action, QStringLiteral("Deleted"));
  EXPECT_EQ(lines["demo-appended.exe"].action, QStringLiteral("Cured"));
  EXPECT_EQ(lines["demo-prepended.com"].action, QStringLiteral("Cured"));
  EXPECT_EQ(rig.sounds.events.count(SoundEvent::Dialog), 3);
  // Answering the dialog by hand leaves the stored "ask" policy in place.
  EXPECT_EQ(form.Options().InfectedAction, 2);
}

namespace {
// Matches the end of the shown text and returns -1 when no line names the file.
int RowOf(TMainForm& form, const QString& fileName) {
  auto* grid = Find<QTableWidget>(form, "StringGrid1");
  for (int r = 0; r + 1 < grid->rowCount(); ++r)
    if (grid->item(r, 0)->text().endsWith("/" + fileName)) return r;
  return -1;
}

// Selects a grid row and asks which pop-up commands are offered: {delete, copy}.
std::pair<bool, bool> Offered(TMainForm& form, int row) {
  // The row must be current before PopupMenu2Popup, which enables the menu actions for that row.
  Find<QTableWidget>(form, "StringGrid1")->setCurrentCell(row, 0);
  form.PopupMenu2Popup();
  return {form.PopupMenu2()->findChild<QAction*>("Deletfile1")->isEnabled(),
          form.PopupMenu2()->findChild<QAction*>("Copyfiel1")->isEnabled()};
}
}  // namespace

TEST(Findings, DeleteFileAndCopyFileWorkOnTheRowsBytes) {
  const SampleFolder samples;
  const QByteArray latin1 = samples.Path("caf\xe9.com");
  fs::copy_file(samples.dir + "/eicar.com", latin1.toStdString());
  WindowRig rig;
  ScannerProgram program(rig.Services({}, true));
  TMainForm& form = program.Form();
  Start(form);
  Tick(form, QByteArray::fromStdString(samples.dir));
  form.BitBtn1Click();
  // Four lines: the three samples plus the copy of EICAR under the Latin-1 name.
  ASSERT_EQ(GridLines(form).size(), 4);

  // Copy: the object's bytes to a new file; an existing target is left as it is.
  const int eicarRow = RowOf(form, QStringLiteral("eicar.com"));
  EXPECT_EQ(Offered(form, eicarRow), std::make_pair(true, true));
  // A fresh folder, so the first copy has no existing target.
  const std::string target = vyrtest::MakeTempDir() + "/evidence.com";
  rig.dialogs.SetNextAnswer(QString::fromStdString(target));
  form.PopupMenu2()->findChild<QAction*>("Copyfiel1")->trigger();
  EXPECT_EQ(vyrtest::ReadFile(target), samples.Bytes("eicar.com"));
  // Overwriting the target and copying again shows that an existing file is kept rather than
  // replaced.
  vyrtest::WriteFile(target, "mine");
  rig.dialogs.SetNextAnswer(QString::fromStdString(target));
  form.PopupMenu2()->findChild<QAction*>("Copyfiel1")->trigger();
  EXPECT_EQ(vyrtest::ReadFile(target), "mine");

  // Delete: a name that is not UTF-8 is deleted as its own bytes.
  int row = -1;
  auto* grid = Find<QTableWidget>(form, "StringGrid1");
  // The row is found by the bytes kept in Qt::UserRole, since the cell shows an escaped form of a
  // name that is not UTF-8.
  for (int r = 0; r + 1 < grid->rowCount(); ++r)
    if (grid->item(r, 0)->data(Qt::UserRole).toByteArray() == latin1) row = r;
  ASSERT_GE(row, 0);
  Offered(form, row);
  form.PopupMenu2()->findChild<QAction*>("Deletfile1")->trigger();
  EXPECT_FALSE(fs::exists(latin1.toStdString()));
  EXPECT_EQ(grid->item(row, 2)->text(), QStringLiteral("Deleted"));
  // A row with an action already taken is not offered for deletion; the empty row offers nothing.
  EXPECT_EQ(Offered(form, row), std::make_pair(false, true));
  EXPECT_EQ(Offered(form, grid->rowCount() - 1), std::make_pair(false, false));
  // Neither copying nor deleting raised a prompt.
  EXPECT_TRUE(rig.prompts.asked.isEmpty());
}

TEST(Findings, ARefusedDeletionWaitsForRunonceAndARestartIsOffered) {
  const std::string dir = vyrtest::MakeTempDir();
  // The name holds a space, shell characters, quotes, a newline and a non-UTF-8 byte. The decoy
  // "we" is the part before the space, so the pending command must delete the whole name and
  // nothing else.
  const QByteArray stubborn = QByteArray::fromStdString(dir + "/we ird $HOME;&'q\"\n\xff.exe");
  const QByteArray other = QByteArray::fromStdString(dir + "/other.exe");
  vyrtest::WriteFile(stubborn.toStdString(), "x");
  vyrtest::WriteFile(other.toStdString(), "x");
  const std::string decoy = dir + "/we";
  vyrtest::WriteFile(decoy, "decoy");
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  form.Options().SoundEffects = false;
  rig.fake.SetResult(stubborn, {2, "Demo.Append", 1, 0, 1, true});
  rig.fake.SetResult(other, {2, "Demo.Append", 1, 0, 1, false});
  Tick(form, QByteArray::fromStdString(dir));
  rig.refuseRemoval = true;
  // Runs while the scan goes from entry to entry, letting the grid's Delete act on a finding
  // mid-scan.
  rig.fake.duringScan = [&](const QByteArray&) {
    // There is nothing to delete until the first finding has reached the grid.
    if (GridLines(form).isEmpty()) return;
    // Between entries the user deletes the first finding; the system refuses.
    Find<QTableWidget>(form, "StringGrid1")->setCurrentCell(0, 0);
    // The refused deletion sets RebootNeeded, so the deletion is tried once and leaves exactly one
    // RunOnce entry.
    if (form.State().RebootNeeded) return;
    form.Deletfile1Click();
  };
  rig.prompts.SetNextAnswer(Prompts::Button::No);
  form.BitBtn1Click();
  // The only prompt is the restart offer; answering No leaves the session without a reboot.
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Reboot PC ?"));
  EXPECT_EQ(rig.session.reboots, 0);

  // Which file is first depends on scan order, so the test reads that row's own bytes.
  const QByteArray first = Find<QTableWidget>(form, "StringGrid1")->item(0, 0)->data(Qt::UserRole).toByteArray();
  const QStringList pending = rig.registry->ValueNames(RegistryRoot::LocalMachine, RegistryKeys::RunOnce);
  ASSERT_EQ(pending.size(), 1);
  // The pending value is "command /c del " followed by the raw bytes of the name.
  EXPECT_EQ(rig.registry->ReadString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, pending[0]),
            "command /c del " + first);

  // At the next session start runonce deletes exactly that file.
  QProcess runonce;
  // Runs the built runonce program, as it would run at the next session start, with up to 30
  // seconds to finish.
  runonce.start(QString::fromStdString(vyrtest::BuiltProgramFolder() + "/runonce"), {});
  ASSERT_TRUE(runonce.waitForFinished(30000));
  EXPECT_EQ(runonce.exitCode(), 0) << runonce.readAllStandardError().constData();
  EXPECT_FALSE(fs::exists(first.toStdString()));
  EXPECT_TRUE(fs::exists(decoy));
  // Exactly one of the two files remains, since only the first finding was deleted.
  EXPECT_EQ(fs::exists(stubborn.toStdString()) + fs::exists(other.toStdString()), 1);
  // runonce also removes the entry it carried out.
  EXPECT_TRUE(rig.registry->ValueNames(RegistryRoot::LocalMachine, RegistryKeys::RunOnce).isEmpty());
}

// An infected member of a nested archive is one "Pack" line under its full name; the archive
// gets no line of its own and no treatment, whatever the policy.
TEST(Findings, AnInfectedArchiveMemberIsOnePackLine) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string inner = vyrtest::MakeArchive(
      {"zip"}, {{"eicar.com", vyrtest::ReadFile(vyrtest::BuiltProgramFolder() + "/samples/eicar.com")}});
  const std::string outer = dir + "/x.tar.gz";
  vyrtest::WriteFile(outer, vyrtest::MakeArchive({"ustar", "gzip"},
                                                 {{"clean.txt", "clean"}, {"inner.zip", inner}}));
  WindowRig rig;
  ScannerProgram program(rig.Services({}, true));
  TMainForm& form = program.Form();
  Start(form);
  form.Options().TestArchives = true;
  form.Options().FileMask = FileMasks::AllFiles;
  // Policy 4 deletes every finding in the first test, yet here the archive is left and Deleted
  // stays 0.
  form.Options().InfectedAction = 4;
  form.Options().ReportFile = true;
  form.Options().ReportOverride = true;
  Tick(form, QByteArray::fromStdString(dir));
  form.BitBtn1Click();

  auto* grid = Find<QTableWidget>(form, "StringGrid1");
  // The archive members produce no other lines, so the grid holds one line plus the empty row.
  ASSERT_EQ(grid->rowCount(), 2) << "one line and the empty row";
  EXPECT_EQ(grid->item(0, 0)->text(), QString::fromStdString(outer + "/inner.zip/eicar.com"));
  EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("infected: EICAR-Test-File"));
  EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Pack"));
  EXPECT_EQ(form.Counters().Files, 4) << "x.tar.gz, clean.txt, inner.zip and eicar.com";
  // Only one archive is counted, although two containers were opened.
  EXPECT_EQ(form.Counters().Archives, 1);
  EXPECT_EQ(form.Counters().VirusBodies, 1);
  EXPECT_EQ(form.Counters().Viruses, 1);
  EXPECT_EQ(form.Counters().Deleted, 0);
  EXPECT_TRUE(fs::exists(outer));
  const std::string report = vyrtest::ReadFile(rig.programFolder.toStdString() + "/Report.txt");
  // The report carries the same "Pack" action as the grid line.
  EXPECT_NE(report.find(outer + "/inner.zip/eicar.com\t - infected: EICAR-Test-File  Pack\r\n"),
            std::string::npos)
      << report;
}

TEST(Findings, ClamDatabaseSignaturesFindTheirFilesAlsoInsideAZip) {
  const std::string hashed = vyrtest::kHashedFile, logical = vyrtest::kLogicalFile;
  // The databases go into a separate program folder, which is passed to Services below.
  const std::string program = vyrtest::MakeProgramFolder();
  vyrtest::WriteHashAndLogicalDatabases(program);
  const std::string dir = vyrtest::MakeTempDir();
  vyrtest::WriteFile(dir + "/hashed.txt", hashed);
  vyrtest::WriteFile(dir + "/logical.txt", logical);
  vyrtest::WriteFile(dir + "/both.zip",
                     vyrtest::MakeArchive({"zip"}, {{"a/logical.txt", logical}, {"b/hashed.txt", hashed}}));
  WindowRig rig;
  // The trailing underscore keeps this apart from the string `program`, the folder path.
  ScannerProgram program_(rig.Services({}, true, QByteArray::fromStdString(program)));
  TMainForm& form = program_.Form();
  Start(form);
  form.Options().TestArchives = true;
  form.Options().FileMask = FileMasks::AllFiles;
  Tick(form, QByteArray::fromStdString(dir));
  form.BitBtn1Click();

  const auto lines = GridLines(form);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines["hashed.txt"].status, QStringLiteral("infected: VyrTest.Hash.UNOFFICIAL"));
  EXPECT_EQ(lines["logical.txt"].status, QStringLiteral("infected: VyrTest.Logical.UNOFFICIAL"));
  // libclamav's find in a member is the archive's own: one line for the zip.
  EXPECT_EQ(lines["both.zip"].object, QString::fromStdString(dir + "/both.zip"));
  EXPECT_EQ(lines["both.zip"].status, QStringLiteral("infected: VyrTest.Logical.UNOFFICIAL"));
  // Three lines carry two distinct signature names, so VirusBodies is 3 while Viruses is 2.
  EXPECT_EQ(form.Counters().VirusBodies, 3);
  EXPECT_EQ(form.Counters().Viruses, 2);
}

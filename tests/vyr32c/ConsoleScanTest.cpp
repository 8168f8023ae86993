// The console scan's choices against a scripted engine: treatment by the action switch, archives
// whose members the engine reports, the walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/posix/Descriptor.h"
#include "scanner/FakeEngine.h"
#include "support/TestFolders.h"
#include "tests/vyr32c/RecordedReport.h"
#include "vyr32c/ConsoleScan.h"
#include "vyr32c/FileChooser.h"

namespace fs = std::filesystem;

namespace {

using Line = RecordedReport::Line;

QByteArray Bytes(const std::string& s) { return QByteArray::fromStdString(s); }

// Each test gets a fresh temp folder; `folder_` ends in a slash so names can simply be appended.
class ConsoleScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = vyrtest::MakeTempDir() + "/";
  }
  // Creates parent folders first so nested names such as "sub/.hidden/deep.exe" work. Returns the
  // full path as the QByteArray form that engine calls and report lines are compared against.
  QByteArray File(const std::string& name, const std::string& bytes = "data") {
    fs::create_directories(fs::path(folder_ + name).parent_path());
    vyrtest::WriteFile(folder_ + name, bytes);
    return Bytes(folder_ + name);
  }
  // Builds a new ConsoleScan on every call, so counters start at zero, but the engine calls and
  // report lines collected by earlier scans stay until a test clears them.
  ScanCounters Scan(InfectedAction action) {
    command_.action = action;
    command_.files = FileChoice::All;
    ConsoleScan scan(engine_, command_, report_, stop_);
    // The hook is installed after the scan exists because it calls back into that scan. Whenever
    // the engine is handed the path in `indication_->first`, the scan is told that
    // `indication_->second` is infected with "Demo.Member", as an engine would while working
    // through an archive.
    engine_.duringScan = [&](const QByteArray& path) {
      if (indication_ && path == indication_->first)
        scan.ExternalIndicate(indication_->second, "Demo.Member", false, true);
    };
    EXPECT_TRUE(scan.ScanFolder(Bytes(folder_)));
    return scan.Counters();
  }
  // Counts recorded engine calls for one path with one action code. These tests read 0 as an
  // examination, 1 as a cure and 2 as a deletion.
  int Calls(const QByteArray& path, std::uint8_t action) const {
    int n = 0;
    for (const auto& c : engine_.calls) n += c.path == path && c.action == action;
    return n;
  }
  const Line* LineFor(const QByteArray& object) const { return report_.LineFor(object); }

  std::string folder_;
  FakeEngine engine_;
  ConsoleCommand command_;
  RecordedReport report_;
  std::atomic<bool> stop_{false};
  // Pair of the object under examination and the member path to report inside it; empty means no
  // member is reported.
  std::optional<std::pair<QByteArray, QByteArray>> indication_;
};

// An archive whose members the engine reports one by one (ArchiveKind 2).
TEST_F(ConsoleScanTest, ArchiveWithInfectedMemberByAction) {
  struct Case {
    InfectedAction action;
    int deleteCalls;
    const char* archiveAction;  // nullptr: no line for the archive itself
    int deleted;
  };
  const Case cases[] = {
      {InfectedAction::ReportOnly, 0, nullptr, 0},
      {InfectedAction::CureAll, 0, "not cured (inside an archive)", 0},
      {InfectedAction::DeleteAll, 1, "deleted", 1},
      {InfectedAction::CureOrDelete, 1, "deleted", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    // Engine calls and report lines are reset per case so counts from an earlier action do not
    // leak in; File just rewrites the same pack.zip.
    engine_ = FakeEngine{};
    report_.lines.clear();
    const QByteArray zip = File("pack.zip");
    FakeEngine::Result r;
    // The archive itself is clean but reports 3 tested files, which is where n.Files == 3 comes
    // from.
    r.archiveKind = 2;
    r.filesTested = 3;
    engine_.SetResult(zip, r);
    // The engine names the member in every call for the archive, the treatment call too.
    indication_ = {{zip, zip + "/inner.exe"}};
    const ScanCounters n = Scan(c.action);

    // Under DeleteAll and CureOrDelete the whole archive is deleted once, because its member
    // cannot be treated alone. The hook then fires on both the examination and the deletion call,
    // yet the member is counted as one body.
    EXPECT_EQ(Calls(zip, 2), c.deleteCalls);
    EXPECT_EQ(Calls(zip, 1), 0);  // never a cure inside an archive
    EXPECT_EQ(n.VirusBodies, 1);  // the member, once
    EXPECT_EQ(n.Files, 3);
    EXPECT_EQ(n.Archives, 1);
    EXPECT_EQ(n.Deleted, c.deleted);
    const Line* member = LineFor(zip + "/inner.exe");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->status, "infected: Demo.Member");
    EXPECT_EQ(member->action, "archive member");
    const Line* archive = LineFor(zip);
    // ReportOnly leaves the archive without a line of its own; only the member line appears.
    if (c.archiveAction) {
      ASSERT_NE(archive, nullptr);
      EXPECT_EQ(archive->action, c.archiveAction);
    } else {
      EXPECT_EQ(archive, nullptr);
    }
  }
}

// The engine's note on the file in hand (a slow file) is logged as a line of its own; a note on
// a member keeps the member's label.
TEST_F(ConsoleScanTest, NoteOnTheFileItselfIsNotAMemberLine) {
  const QByteArray file = File("big.bin");
  command_.files = FileChoice::All;
  ConsoleScan scan(engine_, command_, report_, stop_);
  engine_.duringScan = [&](const QByteArray& path) {
    // The same hook sends one note for the file in hand and one for a path below it. The second is
    // therefore taken as a member and labelled so, while the first has an empty action.
    scan.ExternalIndicate(path, "Slow to examine", false, false);
    scan.ExternalIndicate(path + "/inner", "Damaged, not fully examined", false, false);
  };
  EXPECT_TRUE(scan.ScanFolder(Bytes(folder_)));
  const Line* own = LineFor(file);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->status, "Slow to examine");
  EXPECT_EQ(own->action, "");
  const Line* member = LineFor(file + "/inner");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->action, "archive member");
}

// What each action switch does with plain infected files, an object inside an archive and a
// cure that does not work.
TEST_F(ConsoleScanTest, TreatmentByAction) {
  // Per object, the expectations below read cureCode 1 as curable and 2 as not curable. A nonzero
  // archiveKind marks the infected object as an archive, and cureFails makes the cure call not
  // work.
  struct Object {
    const char* name;
    std::uint8_t cureCode;
    std::int32_t archiveKind;
    bool cureFails;
  };
  const Object objects[] = {{"curable.exe", 1, 0, false},
                            {"incurable.exe", 2, 0, false},
                            {"packed.zip", 1, 1, false},
                            {"stubborn.exe", 1, 0, true}};
  struct Case {
    InfectedAction action;
    const char* expected[4];  // action text per object, in the order above
    int cured, deleted;
  };
  // Traced for CureOrDelete: curable.exe is cured, while incurable.exe and packed.zip are deleted.
  // stubborn.exe's cure fails and it is then deleted, giving 1 cured and 3 deleted.
  const Case cases[] = {
      {InfectedAction::ReportOnly, {"no action", "no action", "no action", "no action"}, 0, 0},
      {InfectedAction::CureAll,
       {"cured", "not curable", "not curable (inside an archive)", "not cured"}, 1, 0},
      {InfectedAction::DeleteAll, {"deleted", "deleted", "deleted", "deleted"}, 0, 4},
      {InfectedAction::CureOrDelete, {"cured", "deleted", "deleted", "not cured, deleted"}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    engine_ = FakeEngine{};
    report_.lines.clear();
    for (const Object& o : objects) {
      FakeEngine::Result r;
      r.resultStatus = ResultStatus::Infected;
      r.virusName = "Demo.Virus";
      r.cureCode = o.cureCode;
      r.archiveKind = o.archiveKind;
      r.cureFails = o.cureFails;
      engine_.SetResult(File(o.name), r);
    }
    // A file with no scripted result, expected to produce no report line, so exactly 4 lines
    // remain.
    File("clean.txt");
    const ScanCounters n = Scan(c.action);
    EXPECT_EQ(n.VirusBodies, 4);
    EXPECT_EQ(n.Disinfected, c.cured);
    EXPECT_EQ(n.Deleted, c.deleted);
    EXPECT_EQ(report_.lines.size(), 4u);  // never a line for a clean file
    for (size_t i = 0; i < std::size(objects); ++i) {
      const Line* line = LineFor(Bytes(folder_ + objects[i].name));
      ASSERT_NE(line, nullptr) << objects[i].name;
      EXPECT_EQ(line->status, "infected: Demo.Virus");
      EXPECT_EQ(line->action, c.expected[i]) << objects[i].name;
    }
  }
}

TEST_F(ConsoleScanTest, WalkStaysOffLinksAndCountsFolders) {
  File("top.exe");
  File("sub/.hidden/deep.exe");
  File("sub/inner.exe");
  // The folder link, the file link and the fifo all match `FileChoice::All` by name, but the walk
  // must hand none of them to the engine. The hidden folder, by contrast, is entered.
  fs::create_directory_symlink(folder_ + "sub", folder_ + "link-to-sub");
  fs::create_symlink(folder_ + "top.exe", folder_ + "link.exe");
  mkfifo((folder_ + "fifo.exe").c_str(), 0644);

  command_.subfolders = true;
  const ScanCounters n = Scan(InfectedAction::ReportOnly);
  QList<QByteArray> scanned;
  // Paths are cut down to their part below the folder and sorted, since the order of the walk is
  // not fixed.
  for (const auto& call : engine_.calls) scanned << call.path.mid(static_cast<qsizetype>(folder_.size()));
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (QList<QByteArray>{"sub/.hidden/deep.exe", "sub/inner.exe", "top.exe"}));
  EXPECT_EQ(n.Folders, 2);  // sub and sub/.hidden; the object itself is not counted

  // Without subfolders only the folder's own files.
  engine_ = FakeEngine{};
  command_.subfolders = false;
  const ScanCounters top = Scan(InfectedAction::ReportOnly);
  // Even without subfolders the links and the fifo stay out, leaving top.exe as the single call.
  ASSERT_EQ(engine_.calls.size(), 1);
  EXPECT_EQ(engine_.calls[0].path, Bytes(folder_ + "top.exe"));
  EXPECT_EQ(top.Folders, 0);
}

TEST_F(ConsoleScanTest, StopEndsTheWalkBetweenEntries) {
  FakeEngine::Result infected;
  infected.resultStatus = ResultStatus::Infected;
  infected.virusName = "Demo.Virus";
  infected.cureCode = 2;
  // Twenty infected files with cureCode 2, so DeleteAll deletes each one it gets to treat.
  for (int i = 0; i < 20; ++i) engine_.SetResult(File("f" + std::to_string(i) + ".exe"), infected);
  command_.files = FileChoice::All;
  command_.action = InfectedAction::DeleteAll;
  ConsoleScan scan(engine_, command_, report_, stop_);
  int examined = 0;
  engine_.duringScan = [&](const QByteArray&) {
    // Only examination calls (action 0) are counted, so the deletion calls for the first files do
    // not advance `examined`. The stop is raised while the third file is in the engine.
    if (engine_.calls.back().action == 0 && ++examined == 3) {
      stop_ = true;
      scan.ExternalProcessMessages();  // the engine's pump passes the stop on
    }
  };
  EXPECT_TRUE(scan.ScanFolder(Bytes(folder_)));
  EXPECT_EQ(examined, 3);
  EXPECT_GE(engine_.stops, 1);
  EXPECT_TRUE(scan.Stopped());
  // The object in hand when the stop came is reported, and left alone.
  ASSERT_EQ(report_.lines.size(), 3u);
  EXPECT_EQ(report_.lines[0].action, "deleted");
  EXPECT_EQ(report_.lines[2].action, "not treated (the scan was stopped)");
  EXPECT_EQ(Calls(report_.lines[2].object, 2), 0);
  EXPECT_EQ(scan.Counters().Deleted, 2);
}

TEST(FileChooser, ProgramChoicesOnLinux) {
  const std::string dir = vyrtest::MakeTempDir() + "/";
  const posix::Descriptor folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct Case {
    const char* name;
    const char* bytes;
    mode_t mode;
    bool exe, smart, smartWithArchives, exeWithArchives;
  };
  // Columns are Programs, Smart, Smart with archives and Programs with archives. Programs picks by
  // .exe or .com extension in any letter case, or by the executable bit. Smart adds .html and the
  // ELF, MZ and "#!" content marks, and only the archive switch admits bundle.zip.
  const Case cases[] = {
      {"setup.EXE", "data", 0644, true, true, true, true},
      {"game.com", "data", 0644, true, true, true, true},
      {"page.html", "data", 0644, false, true, true, false},
      {"notes.txt", "data", 0644, false, false, false, false},
      {"tool", "data", 0755, true, true, true, true},  // marked executable
      {"elfprog", "\x7f" "ELF rest", 0644, false, true, true, false},
      {"win.bin", "MZ rest", 0644, false, true, true, false},
      {"script", "#!/bin/sh\n", 0644, false, true, true, false},
      {"bundle.zip", "PK", 0644, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + c.name;
    vyrtest::WriteFile(path, c.bytes);
    // Both the file on disk and `e.mode` get the case's mode, so the chooser sees the same bits
    // whether it reads the entry or the file. Content checks read the bytes through the folder
    // descriptor `p`.
    chmod(path.c_str(), c.mode);
    FolderEntry e;
    e.name = c.name;
    e.isFile = true;
    e.mode = S_IFREG | c.mode;
    const int p = folder.get();
    EXPECT_EQ(FileChooser(FileChoice::Programs, false).Chosen(p, e), c.exe);
    EXPECT_EQ(FileChooser(FileChoice::Programs, true).Chosen(p, e), c.exeWithArchives);
    EXPECT_EQ(FileChooser(FileChoice::Smart, false).Chosen(p, e), c.smart);
    EXPECT_EQ(FileChooser(FileChoice::Smart, true).Chosen(p, e), c.smartWithArchives);
    EXPECT_TRUE(FileChooser(FileChoice::All, false).Chosen(p, e));
  }
}

}  // namespace

// The console scan over the real engine, as root over someone else's folder: what it deletes or
// cures is the file it examined, wherever a folder swapped for a link now leads, on the walk's
// thread and on the pool's.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "scanner/StartedEngineLibrary.h"
#include "scanner/SwapBeforeTreatment.h"
#include "scanner/engine/EngineCallbacks.h"
#include "scanner/engine/EngineLibrary.h"
#include "tests/vyr32c/RecordedReport.h"
#include "vyr32c/ConsoleScan.h"

namespace fs = std::filesystem;

namespace {

class ConsoleScanSwap : public StartedEngineLibrary {
 protected:
  std::atomic<bool> stop_{false};
};

TEST_F(ConsoleScanSwap, ACureOrDeletionActsOnTheFileExaminedWhereverItsFolderWent) {
  struct Case {
    InfectedAction action;
    int threads;
    const char* done;
  } cases[] = {
      {InfectedAction::DeleteAll, 1, "deleted"},
      {InfectedAction::DeleteAll, 4, "deleted"},
      {InfectedAction::CureAll, 1, "cured"},
      {InfectedAction::CureOrDelete, 4, "cured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.done) + " on " + std::to_string(c.threads) + " threads");
    vyrtest::FolderSwapScene scene;
    vyrtest::SwapBeforeTreatment engine(library_, scene);
    ConsoleCommand command;
    command.action = c.action;
    command.files = FileChoice::All;
    command.subfolders = true;
    command.threads = c.threads;
    RecordedReport report;
    {
      ConsoleScan scan(engine, command, report, stop_);
      EngineCallbacks::SetHost(&scan);
      ASSERT_TRUE(scan.ScanFolder(scene.Path("att")));
      EngineCallbacks::SetHost(nullptr);
    }
    const RecordedReport::Line* line = report.LineFor(scene.Path("att/dir/big.exe"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->action, c.done);
    scene.ExpectTreatedWhereItWent(c.action == InfectedAction::DeleteAll);
  }
}

// The object of the command line: its folder is opened once, as the path gives it, and the file
// is treated there, wherever the folder went; a file put in its place is left alone, and the
// record says why.
TEST_F(ConsoleScanSwap, AFileNamedOnTheCommandLineIsTreatedInTheFolderItWasFoundIn) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "file replaced" : "folder swapped");
    vyrtest::FolderSwapScene scene;
    vyrtest::SwapBeforeTreatment engine(
        library_, scene,
        replaced ? &vyrtest::FolderSwapScene::ReplaceFile : &vyrtest::FolderSwapScene::Swap);
    ConsoleCommand command;
    command.action = InfectedAction::DeleteAll;
    command.threads = 1;
    RecordedReport report;
    ConsoleScan scan(engine, command, report, stop_);
    EngineCallbacks::SetHost(&scan);
    scan.ScanFile(scene.Path("att/dir/big.exe"));
    EngineCallbacks::SetHost(nullptr);
    ASSERT_EQ(report.lines.size(), 1u);
    if (!replaced) {
      EXPECT_EQ(report.lines[0].action, "deleted");
      scene.ExpectTreatedWhereItWent(true);
      continue;
    }
    EXPECT_TRUE(scene.swapped);
    EXPECT_EQ(report.lines[0].status,
              "I/O error: The file changed during the scan; it was not treated");
    EXPECT_EQ(scan.Unscanned(), 1) << "so that the scan does not end as nothing found";
    EXPECT_EQ(scan.Counters().Deleted, 0);
    EXPECT_EQ(vyrtest::ReadFile(scene.root + "/att/dir/big.exe"),
              vyrtest::FolderSwapScene::kReplacement);
  }
}

}  // namespace

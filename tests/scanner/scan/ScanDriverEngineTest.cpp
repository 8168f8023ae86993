// The window's scan over the real engine, as root over someone else's folder: what it deletes or
// cures, now or later from the findings list, is the file it examined, wherever a folder swapped
// for a link now leads.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "platform/Registry.h"
#include "scanner/StartedEngineLibrary.h"
#include "scanner/SwapBeforeTreatment.h"
#include "scanner/engine/EngineCallbacks.h"
#include "scanner/engine/EngineLibrary.h"
#include "scanner/scan/Deletion.h"
#include "scanner/scan/ScanRig.h"

namespace fs = std::filesystem;

namespace {

class WindowScanSwap : public StartedEngineLibrary {
 protected:
  // Scans the scene's att/ with the policy; the findings line of att/dir/big.exe.
  static RecordingFindings::Line Scan(ScanRig& rig, std::int32_t policy,
                                      const vyrtest::FolderSwapScene& scene) {
    rig.options.InfectedAction = policy;
    rig.options.FileMask = FileMasks::AllFiles;
    rig.TickFolder(scene.Path("att"));
    EngineCallbacks::SetHost(&rig.driver);
    rig.driver.StartTest();
    EngineCallbacks::SetHost(nullptr);
    for (const RecordingFindings::Line& line : rig.findingsView.lines)
      if (line.object == scene.Path("att/dir/big.exe")) return line;
    ADD_FAILURE() << "no line for the infected file";
    return {};
  }
};

TEST_F(WindowScanSwap, ACureOrDeletionActsOnTheFileExaminedWhereverItsFolderWent) {
  struct Case {
    std::int32_t policy;
    const char* action;
  } cases[] = {{InfectedActions::DeleteAll, "Deleted"}, {InfectedActions::DisinfectAll, "Cured"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    vyrtest::FolderSwapScene scene;
    vyrtest::SwapBeforeTreatment engine(library_, scene);
    ScanRig rig(&engine);
    const RecordingFindings::Line line = Scan(rig, c.policy, scene);
    EXPECT_EQ(line.action, QString::fromLatin1(c.action));
    scene.ExpectTreatedWhereItWent(c.policy == InfectedActions::DeleteAll);
  }
}

TEST_F(WindowScanSwap, TheFindingsListDeletesOnlyTheFileExamined) {
  vyrtest::FolderSwapScene scene;
  ScanRig rig(&library_);
  const RecordingFindings::Line line = Scan(rig, InfectedActions::ReportOnly, scene);
  ASSERT_TRUE(line.examined.known());
  scene.Swap();

  ListedProcesses processes;
  IniRegistry registry(QByteArray::fromStdString(vyrtest::MakeTempDir()));
  ScanState state;
  UserFormats formats{QLocale::c()};
  SteppingClock clock;
  Deletion deletion(processes, registry, state, formats, clock);
  EXPECT_EQ(deletion.DeleteNowOrAtRestart(line.object, line.examined), Deletion::Outcome::Changed);
  EXPECT_EQ(vyrtest::ReadFile(scene.root + "/elsewhere/big.exe"),
            vyrtest::FolderSwapScene::kOwnersFile);
  EXPECT_TRUE(registry.ValueNames(RegistryRoot::LocalMachine, RegistryKeys::RunOnce).isEmpty())
      << "nothing is put off for a file that is not there";

  // Where the name still holds the file examined, in the folder it was found in, it goes.
  fs::remove(scene.root + "/att/dir");
  fs::rename(scene.root + "/att/dir.old", scene.root + "/att/dir");
  EXPECT_EQ(deletion.DeleteNowOrAtRestart(line.object, line.examined), Deletion::Outcome::Deleted);
  EXPECT_FALSE(fs::exists(scene.root + "/att/dir/big.exe"));
}

}  // namespace

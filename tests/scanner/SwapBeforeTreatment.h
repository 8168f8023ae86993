#pragma once

// A scene for the race a root scan meets in other users' folders: att/dir/big.exe is infected,
// elsewhere/big.exe is someone else's file of the same name. The engine is the real one, with a
// hook right before each treatment call: there the owner of att/ swaps att/dir for a link to
// elsewhere/, exactly between the examination and the cure or deletion.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "bases/samples/DemoSamples.h"
#include "scanner/engine/DetectionEngine.h"
#include "support/TestFolders.h"

namespace vyrtest {

struct FolderSwapScene {
  FolderSwapScene() {
    std::filesystem::create_directories(root + "/att/dir");
    std::filesystem::create_directories(root + "/elsewhere");
    WriteFile(root + "/att/dir/big.exe", vyrdemo::InfectAppended(vyrdemo::DemoHost()));
    WriteFile(root + "/elsewhere/big.exe", kOwnersFile);
  }
  // Safe from any thread; only the first call swaps.
  void Swap() {
    if (swapped.exchange(true)) return;
    rename((root + "/att/dir").c_str(), (root + "/att/dir.old").c_str());
    symlink((root + "/elsewhere").c_str(), (root + "/att/dir").c_str());
  }
  // Or, from the same place, the file itself gives way to another of the same name.
  void ReplaceFile() {
    if (swapped.exchange(true)) return;
    WriteFile(root + "/att/dir/big.new", kReplacement);
    rename((root + "/att/dir/big.new").c_str(), (root + "/att/dir/big.exe").c_str());
  }
  QByteArray Path(const std::string& relative) const {
    return QByteArray::fromStdString(root + "/" + relative);
  }
  // The other folder's file is untouched and nothing was left beside it; the file examined was
  // deleted, or cured, in the folder it went with.
  void ExpectTreatedWhereItWent(bool deleted) const {
    EXPECT_TRUE(swapped);
    EXPECT_EQ(ReadFile(root + "/elsewhere/big.exe"), kOwnersFile);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/elsewhere"),
                            std::filesystem::directory_iterator()),
              1);
    if (deleted)
      EXPECT_FALSE(std::filesystem::exists(root + "/att/dir.old/big.exe"));
    else
      EXPECT_EQ(ReadFile(root + "/att/dir.old/big.exe"), vyrdemo::DemoHost());
  }

  static constexpr char kOwnersFile[] = "someone else's file, which must stay as it is";
  static constexpr char kReplacement[] = "a file put in the examined one's place";
  const std::string root = MakeTempDir();
  std::atomic<bool> swapped{false};
};

// The engine (a worker too) with the scene's swap (or `change`) done right before every call
// that cures or deletes, from the thread that makes it.
class SwapBeforeTreatment : public DetectionEngine {
 public:
  SwapBeforeTreatment(DetectionEngine& engine, FolderSwapScene& scene,
                      void (FolderSwapScene::*change)() = &FolderSwapScene::Swap)
      : engine_(engine), scene_(scene), change_(change) {}

  EngineStartResult EngineStart() override { return engine_.EngineStart(); }
  void ToolsScan(int folder, const QByteArray& path, std::uint8_t action,
                 std::uint32_t engineMode, std::int32_t archiveMode, VirusMarks& marks,
                 ToolsScanIo& io) override {
    if (action != 0) (scene_.*change_)();
    engine_.ToolsScan(folder, path, action, engineMode, archiveMode, marks, io);
  }
  void StopScan() override { engine_.StopScan(); }
  void Destroy() override { engine_.Destroy(); }
  void UnLoadEngine() override { engine_.UnLoadEngine(); }
  std::unique_ptr<EngineWorker> NewWorker() override {
    std::unique_ptr<EngineWorker> worker = engine_.NewWorker();
    if (!worker) return nullptr;
    return std::make_unique<Worker>(std::move(worker), scene_, change_);
  }

 private:
  class Worker : public EngineWorker {
   public:
    Worker(std::unique_ptr<EngineWorker> worker, FolderSwapScene& scene,
           void (FolderSwapScene::*change)())
        : worker_(std::move(worker)), scene_(scene), change_(change) {}
    void ToolsScan(int folder, const QByteArray& path, std::uint8_t action,
                   std::uint32_t engineMode, std::int32_t archiveMode, VirusMarks& marks,
                   ToolsScanIo& io) override {
      if (action != 0) (scene_.*change_)();
      worker_->ToolsScan(folder, path, action, engineMode, archiveMode, marks, io);
    }

   private:
    std::unique_ptr<EngineWorker> worker_;
    FolderSwapScene& scene_;
    void (FolderSwapScene::*change_)();
  };

  DetectionEngine& engine_;
  FolderSwapScene& scene_;
  void (FolderSwapScene::*change_)();
};

}  // namespace vyrtest

#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "scanner/engine/DetectionEngine.h"
#include "scanner/engine/EngineCallbacks.h"
#include "scanner/scan/FolderLister.h"
#include "scanner/scan/ScanState.h"
#include "vyr32c/ConsoleCommand.h"
#include "vyr32c/ConsoleReport.h"
#include "vyr32c/FileChooser.h"
#include "vyr32c/ObjectExaminer.h"

// Walks the object of the command line, hands the chosen files to the engine's examination
// (ObjectExaminer: treatment by the action switch and the record's lines) and counts. `stop` is
// set from outside (a signal) and is looked at between entries and while the engine works.
//
// Walk: regular files and folders only, links never followed, "." and ".." skipped (other dot
// names are walked), the walk stays on the object's filesystem; a folder's files come before its
// subfolders, depth first, on a stack of our own. Folders are opened from their parent's
// descriptor, never through a link, and every file goes to the engine with the descriptor of the
// folder it was found in: the engine examines, cures and deletes it there, so no depth is too
// deep for the length of a path, and a folder swapped for a link meanwhile leads nowhere else.
// The record names each file by its whole path.
//
// Threads: with "/T:N" (N > 1, by default one per core) and an engine that has workers, the
// files are examined on a pool of N threads, each with an engine worker (WorkerPool); without,
// on the walk's own thread. Each object's lines reach the record together, and the counters are
// the same either way.
class FolderChain;
class WorkerPool;

class ConsoleScan : public EngineHost {
 public:
  ConsoleScan(DetectionEngine& engine, const ConsoleCommand& command, ConsoleReport& report,
              const std::atomic<bool>& stop);
  ~ConsoleScan() override;

  // The object is a folder (its path may end in '/'). False when it cannot be opened.
  bool ScanFolder(const QByteArray& folder);
  // The object is one file: scanned whatever the file choice says.
  void ScanFile(const QByteArray& path);

  // The rest are for after the scan.
  const ScanCounters& Counters() const { return counters_; }
  bool Stopped() const { return stop_.load(); }
  bool FoundSomething() const { return counters_.VirusBodies > 0 || counters_.Suspicious > 0; }
  // Folders that could not be listed (or not whole) and files that could not be read.
  int Unscanned() const { return unscanned_; }
  std::uint32_t EngineMode() const { return engineMode_; }
  std::int32_t ArchiveMode() const { return archiveMode_; }

  // The engine's calls on the walk's thread, for its examiner.
  void ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                        bool isSuspicious, bool isInfected) override;
  void ExternalProcessMessages() override;

 private:
  bool Walk(const QByteArray& folder);
  // Scans the chosen files of the folder in hand; collects its subfolders on our filesystem.
  // False when it could not be listed, or not whole.
  bool ScanFolderFiles(FolderChain& chain, const QByteArray& folder,
                       std::vector<QByteArray>* subfolders);
  void CouldNotList(const QByteArray& folder, int error);
  // Makes the pool when more than one thread is asked for and the engine has workers.
  void StartPool(int threads);
  // Waits for the pool and lets the workers go, before the engine is released.
  void FinishPool();
  // An examiner's objects into the record and the counters.
  void Collect(ObjectExaminer& examiner);
  void Progress(const QByteArray& path);
  ObjectExaminer NewExaminer(ObjectExaminer::EngineCall call);

  DetectionEngine& engine_;
  const ConsoleCommand& command_;
  ConsoleReport& report_;
  const std::atomic<bool>& stop_;
  FileChooser chooser_;
  std::uint32_t engineMode_;
  std::int32_t archiveMode_;
  // The record, the counters and the viruses' table, for the pool's threads.
  std::mutex lock_;
  ScanCounters counters_;
  VirusMarks marks_{};  // every examiner's viruses
  int unscanned_ = 0;
  dev_t walkDevice_ = 0;
  ObjectExaminer examiner_;  // on the walk's thread
  std::vector<std::unique_ptr<EngineWorker>> workers_;
  std::vector<std::unique_ptr<ObjectExaminer>> workerExaminers_;
  std::unique_ptr<WorkerPool> pool_;
};

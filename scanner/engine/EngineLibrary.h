#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "morvex/morvex.h"
#include "scanner/engine/DetectionEngine.h"

// The engine library loaded at run time. When it is missing or lacks an entry point, Load says
// what is wrong and every call does nothing, so the window still comes up.
class EngineLibrary : public DetectionEngine {
 public:
  static constexpr char kFileName[] = "libmorvex.so";

  EngineLibrary() = default;
  ~EngineLibrary() override;
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  // Loads the library file and looks up all five operations. Returns an empty text on
  // success, otherwise a message naming the library and the problem.
  QString Load(const QByteArray& libraryPath);
  bool IsLoaded() const { return handle_ != nullptr && !unloaded_; }

  EngineStartResult EngineStart() override;
  void ToolsScan(int folder, const QByteArray& objectPath, std::uint8_t action,
                 std::uint32_t engineMode,
                 std::int32_t archiveMode, VirusMarks& marks, ToolsScanIo& io) override;
  void StopScan() override;
  void Destroy() override;
  void UnLoadEngine() override;
  // The base files that did not load at the last EngineStart, one "name: line N: message"
  // each; empty when all did or the engine does not say (it lacks EngineBaseProblems).
  QList<QByteArray> BaseProblems() const;

  // Whether the next EngineStart uses the engine's cache of files found clean (on unless asked
  // otherwise); nothing happens with an engine that has no such cache.
  void UseCleanFileCache(bool on);

  // A worker for another thread, after EngineStart; null when the engine has no workers (an
  // engine without WorkerCreate is used by one thread) or cannot make one.
  std::unique_ptr<EngineWorker> NewWorker() override;

  // The engine's own StopScan, for a signal handler: calling it touches nothing of ours.
  // Null until the library is loaded.
  StopScanFn StopScanEntry() const { return stopScan_; }

 private:
  void* handle_ = nullptr;
  bool unloaded_ = false;
  EngineStartFn engineStart_ = nullptr;
  ToolsScanFn toolsScan_ = nullptr;
  StopScanFn stopScan_ = nullptr;
  DestroyFn destroy_ = nullptr;
  UnLoadEngineFn unLoadEngine_ = nullptr;
  ToolsScanAtFn toolsScanAt_ = nullptr;          // optional
  EngineBaseProblemsFn baseProblems_ = nullptr;  // optional
  WorkerCreateFn workerCreate_ = nullptr;        // optional, with the two below
  WorkerScanAtFn workerScan_ = nullptr;
  WorkerDestroyFn workerDestroy_ = nullptr;
  EngineUseCleanFileCacheFn useCleanFileCache_ = nullptr;  // optional
};

#pragma once

#include <QByteArray>
#include <algorithm>
#include <QList>
#include <functional>
#include <map>

#include "scanner/engine/DetectionEngine.h"

// A scripted engine: every object is clean unless a result is set for its path.
class FakeEngine : public DetectionEngine {
 public:
  struct Result {
    std::uint8_t resultStatus = 255;
    QByteArray virusName;
    std::uint8_t cureCode = 0;
    std::int32_t archiveKind = 0;
    std::int32_t filesTested = 1;
    bool newVirus = false;  // advances the Viruses counter
    bool cureFails = false;  // a cure call leaves the object as it was
  };
  struct Call {
    QByteArray path;
    std::uint8_t action;
    std::uint32_t engineMode;
    std::int32_t archiveMode;
    int folder;  // the descriptor the call was given (-1: none)
  };

  void SetResult(const QByteArray& path, Result r) { results_[path] = std::move(r); }

  EngineStartResult EngineStart() override {
    ++starts;
    EngineStartResult r;
    r.kernelVersion = 7;
    r.virusesKnown = 3;
    r.librariesLoaded = 1;
    r.currentObject = currentObject_;
    return r;
  }

  void ToolsScan(int folder, const QByteArray& path, std::uint8_t action,
                 std::uint32_t engineMode, std::int32_t archiveMode, VirusMarks& marks,
                 ToolsScanIo& io) override {
    if (unloaded) ++callsAfterUnload;
    calls.append({path, action, engineMode, archiveMode, folder});
    qstrncpy(currentObject_, path.constData(), sizeof currentObject_);
    ++depth;
    if (duringScan) duringScan(path);
    --depth;
    const auto it = results_.find(path);
    const Result r = it == results_.end() ? Result{} : it->second;
    io.filesTested = action == 0 ? r.filesTested : io.filesTested;
    io.archiveKind = r.archiveKind;
    io.cureCode = r.cureCode;
    io.virusName = r.virusName;
    io.resultStatus = r.resultStatus;
    // A deletion asked for because of an archive's members names the members' find.
    if (action == 2 && r.archiveKind == 2) io.resultStatus = 2;
    if (action == 0 && r.newVirus) ++io.virusCount;
    if (action == 1 && r.cureCode == 1 && !r.cureFails) io.treatResult = 1;
    if (action == 2) io.treatResult = 2;
    marksSeenZero = marksSeenZero && std::all_of(marks.begin(), marks.end(),
                                                  [](std::uint8_t b) { return b == 0; });
  }

  void StopScan() override { ++stops; }
  void Destroy() override {
    if (unloaded) ++callsAfterUnload;
    ++destroys;
  }
  void UnLoadEngine() override {
    if (depth > 0) unloadedDuringCall = true;
    unloaded = true;
    ++unloads;
  }

  // Runs inside ToolsScan, as the engine's callbacks would.
  std::function<void(const QByteArray&)> duringScan;

  QList<Call> calls;
  int starts = 0, stops = 0, destroys = 0, unloads = 0, callsAfterUnload = 0, depth = 0;
  bool unloaded = false;
  bool unloadedDuringCall = false;
  bool marksSeenZero = true;

 private:
  std::map<QByteArray, Result> results_;
  char currentObject_[512] = {};
};

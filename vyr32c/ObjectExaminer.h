#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "scanner/engine/DetectionEngine.h"
#include "scanner/engine/EngineCallbacks.h"
#include "scanner/scan/ScanState.h"
#include "vyr32c/ConsoleCommand.h"

// One object at a time through the engine: the examination, the treatment the action switch
// asks for, and the lines the record gets. There is one examiner per thread that examines (the
// scan's own thread, or each thread of the worker pool), each with its own engine call and table
// of viruses counted. What the objects give is kept until Take, so that an object's lines reach
// the record together.
//
// Treatment: "/CU" cures what the engine calls curable; "/CD" deletes every infected object;
// "/CC" cures what is curable, deletes the rest, and also deletes a file whose cure failed.
// An object inside an archive is never cured. An archive whose infected members the engine
// reports one by one (ArchiveKind 2) counts as one not-curable infected object: "/CD" and "/CC"
// delete the whole archive, "/CU" leaves it.
class ObjectExaminer : public EngineHost {
 public:
  // One engine call for an object, through the started engine or a worker: the object `path`,
  // found in the folder open as `folder` (-1: the engine opens path's folder).
  using EngineCall = std::function<void(int folder, const QByteArray& path, std::uint8_t action,
                                        VirusMarks& marks, ToolsScanIo& io)>;

  struct Line {
    QByteArray object, status, action;
  };
  // What the objects since the last Take gave. The counters are what they add; Viruses is left
  // out (the scan counts the viruses of every examiner's table together).
  struct Result {
    std::vector<Line> lines;
    ScanCounters counters;
    int unscanned = 0;
    bool newViruses = false;  // the table of viruses counted has new marks
  };

  // `stopEngine` stops every engine call in progress; `progress` shows the object in hand while
  // the engine works.
  ObjectExaminer(EngineCall call, std::function<void()> stopEngine, const ConsoleCommand& command,
                 std::uint32_t engineMode, std::int32_t archiveMode, const std::atomic<bool>& stop,
                 std::function<void(const QByteArray&)> progress);

  // The object `path`, whose last name is its entry in the folder open as `folder` (-1: the
  // engine opens the folder part of path). A treatment goes through the same folder.
  void Examine(int folder, const QByteArray& path);
  Result Take();
  // The viruses counted by this examiner's calls, one bit each.
  const VirusMarks& Marks() const { return marks_; }

  void ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                        bool isSuspicious, bool isInfected) override;
  void ExternalProcessMessages() override;

 private:
  // 0 leave, 1 cure, 2 delete, by the action switch.
  std::uint8_t Decide(std::uint8_t cureCode) const;
  // The treatment call; an answer that no longer names the infection says the file changed.
  void Treat(std::uint8_t action, ToolsScanIo& io);
  // The engine's count after a call: it grows with each virus new to this examiner's table.
  void CountViruses(const ToolsScanIo& io);
  void TreatArchive(const QByteArray& path, ToolsScanIo& io);
  QByteArray ActionText(std::uint8_t decision, bool cureFailed, const ToolsScanIo& io,
                        bool insideArchive) const;
  void Finding(const QByteArray& object, const QByteArray& status, const QByteArray& action) {
    result_.lines.push_back({object, status, action});
  }

  EngineCall call_;
  std::function<void()> stopEngine_;
  const ConsoleCommand& command_;
  std::uint32_t engineMode_;
  std::int32_t archiveMode_;
  const std::atomic<bool>& stop_;
  std::function<void(const QByteArray&)> progress_;
  VirusMarks marks_{};
  std::int32_t virusCount_ = 0;
  Result result_;
  QByteArray current_;
  int folder_ = -1;
  bool treating_ = false;        // a treatment call repeats the first call's indications
  bool memberInfected_ = false;  // an indication of the call in hand named an infection
};

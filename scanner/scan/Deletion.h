#pragma once

#include <QByteArray>
#include <functional>

#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/Registry.h"
#include "platform/UserFormats.h"
#include "scanner/scan/ScanState.h"

// Deleting a file from the findings list: the processes that run that very file are ended
// first, and a deletion that is refused is put off until the next session start.
class Deletion {
 public:
  // Removes a file; false with `error` set when the system refuses. A seam for tests.
  using RemoveFile = std::function<bool(const QByteArray& path, int& error)>;

  Deletion(ProcessTable& processes, Registry& registry, ScanState& state,
           const UserFormats& formats, const Clock& clock, RemoveFile remove = {});

  // 0 nothing terminated; 1 a process running this file was terminated; 2 another one still
  // runs it afterwards.
  int TerminateByExeName(const QByteArray& path);
  // True when the file was deleted at once; otherwise its deletion is registered for the next
  // session start and a restart is wanted.
  bool DeleteNowOrAtRestart(const QByteArray& path);

  static constexpr char kDeleteCommand[] = "command /c del ";

 private:
  QString PendingValueName() const;

  ProcessTable& processes_;
  Registry& registry_;
  ScanState& state_;
  const UserFormats& formats_;
  const Clock& clock_;
  RemoveFile remove_;
};

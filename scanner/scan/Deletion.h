#pragma once

#include <QByteArray>
#include <functional>

#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/Registry.h"
#include "platform/UserFormats.h"
#include "platform/posix/ExaminedFile.h"
#include "scanner/scan/ScanState.h"

// Deleting a file from the findings list: the processes that run that very file are ended
// first, and a deletion that is refused is put off until the next session start. Only the file
// the scan examined is deleted (posix::RemoveExaminedFile): not what a folder on its path,
// swapped for a link since, leads to, nor another file given its name.
class Deletion {
 public:
  enum class Outcome { Deleted, PutOff, Changed };

  // Removes the file examined; false with `error` set when the system refuses. A seam for tests.
  using RemoveFile =
      std::function<bool(const QByteArray& path, const posix::ExaminedFile& examined, int& error)>;

  Deletion(ProcessTable& processes, Registry& registry, ScanState& state,
           const UserFormats& formats, const Clock& clock, RemoveFile remove = {});

  // 0 nothing terminated; 1 a process running this file was terminated; 2 another one still
  // runs it afterwards. The file is the one examined when that is known, else what `path` names
  // (no link followed).
  int TerminateByExeName(const QByteArray& path, const posix::ExaminedFile& examined = {});
  // Deleted: the file was deleted at once. PutOff: its deletion is registered for the next
  // session start, with the file's identity, and a restart is wanted. Changed: the name no longer
  // holds the file examined (or its folder is no longer the one walked): nothing is done.
  Outcome DeleteNowOrAtRestart(const QByteArray& path, const posix::ExaminedFile& examined = {});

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

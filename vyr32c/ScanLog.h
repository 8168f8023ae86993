#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "scanner/engine/DetectionEngine.h"
#include "scanner/scan/ScanState.h"
#include "vyr32c/ConsoleCommand.h"
#include "vyr32c/ConsoleReport.h"

// The text blocks of a console scan's record, shared by the log and the terminal. Every field
// that comes from outside (paths, members' names, virus names, messages) is written escaped
// (posix::EscapedForLine), so that no name can end its line or add lines of its own.
namespace ScanRecord {
// One field as the record writes it.
QByteArray Field(const QByteArray& bytes);
QByteArray Header(const ConsoleCommand& command, const QDateTime& start);
// baseProblems: the base files that did not load, each with the engine's reason.
QByteArray EngineLine(const EngineStartResult& engine, const QList<QByteArray>& baseProblems);
QByteArray FindingLine(const QByteArray& object, const QByteArray& status,
                       const QByteArray& action);
// `unscanned`: folders that could not be listed and files that could not be read.
QByteArray Summary(const ScanCounters& counters, int unscanned, qint64 elapsedMs, bool stopped,
                   const QDateTime& end);
QByteArray Rule();
}  // namespace ScanRecord

// The log of one run, named by "/log=". Each run replaces the log, so that the scheduler,
// which shows the whole file, shows this run; the previous run's log is kept beside it as
// "<name>.old". The folder is created when missing. The log is only ever a regular file: a
// link or anything else at its name is refused, never followed or truncated. Lines are written as they come, so the
// log can be read during the scan and holds everything up to a crash.
class ScanLog : public ConsoleReport {
 public:
  ScanLog() = default;
  ~ScanLog() override;
  ScanLog(const ScanLog&) = delete;
  ScanLog& operator=(const ScanLog&) = delete;

  // Returns an empty text on success, otherwise why the log cannot be written.
  QString Open(const QByteArray& path);
  void Write(const QByteArray& text);
  void Close();
  // Why a write failed, once it has; empty while the log is whole.
  const QString& Failure() const { return failure_; }

  void Finding(const QByteArray& object, const QByteArray& status,
               const QByteArray& action) override;
  void Progress(const ScanCounters&, const QByteArray&) override {}

 private:
  int fd_ = -1;
  QByteArray path_;
  QString failure_;
};

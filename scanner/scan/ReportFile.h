#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFormats.h"
#include "scanner/engine/DetectionEngine.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"
#include "scanner/scan/ScanState.h"

// The plain-text record of each scan beside the program: a header, one line per finding (its
// fields escaped by posix::EscapedForLine) and a summary. The file is opened and closed for
// every write, so it can be read during a scan; it is only ever the regular file opened at the
// start, never a link or what replaced it.
class ReportFile : public ScanReport {
 public:
  ReportFile(ScanOptions& options, const ScanState& state, const ScanCounters& counters,
             const EngineStartResult& engine, const ProgramFolder& folder, const ScanTexts& texts,
             const UserFormats& formats, const Clock& clock);

  void OpenReport() override;
  void WriteReportSummary() override;
  void AppendFindingLine(const QByteArray& object, const QString& status,
                         const QString& action) override;
  QString TakeWriteFailure() override;

  QByteArray ReportPath() const;

 private:
  // Adds the bytes at the end of the report; a failure ends the report for this scan.
  void Append(const QByteArray& bytes);
  QByteArray Text(int row) const;

  ScanOptions& options_;
  const ScanState& state_;
  const ScanCounters& counters_;
  const EngineStartResult& engine_;
  const ProgramFolder& folder_;
  const ScanTexts& texts_;
  const UserFormats& formats_;
  const Clock& clock_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool broken_ = false;
  QString failure_;
};

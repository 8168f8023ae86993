#pragma once

#include <QByteArray>
#include <QString>

#include "common/SoundEvent.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"
#include "scanner/scan/ScanState.h"

namespace ActionCodes {
constexpr int None = 0;
constexpr int Cured = 1;
constexpr int Deleted = 2;
constexpr int Pack = 3;
}  // namespace ActionCodes

// The findings lines of a scan: the grid, the counters they move, their sounds and the report.
class Findings {
 public:
  Findings(ScanState& state, ScanCounters& counters, const ScanOptions& options,
           FindingsView& view, ScanReport& report, SoundEventPlayer& sounds,
           const ScanTexts& texts);

  void EmptyFindings();
  // `examined`: the file the line is about, as the walk found it (ScanPorts.h).
  void AddFinding(const QByteArray& object, const QString& status, int actionCode,
                  const posix::ExaminedFile& examined = {});
  // An object of the engine's own finding, reported during a ToolsScan call.
  void ExternalIndicate(const QByteArray& objectName, const QString& message, bool isSuspicious,
                        bool isInfected);

 private:
  ScanState& state_;
  ScanCounters& counters_;
  const ScanOptions& options_;
  FindingsView& view_;
  ScanReport& report_;
  SoundEventPlayer& sounds_;
  const ScanTexts& texts_;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "common/LanguageId.h"
#include "platform/posix/ExaminedFile.h"
#include "scanner/scan/ScanState.h"

// What the scan shows in the main window.
class ScanView {
 public:
  // Counter fields for ShowCounters.
  enum Field : unsigned {
    Folders = 1u << 0,
    Files = 1u << 1,
    Archives = 1u << 2,
    Viruses = 1u << 3,
    VirusBodies = 1u << 4,
    Suspicious = 1u << 5,
    ScanTime = 1u << 6,
    Disinfected = 1u << 7,
    Deleted = 1u << 8,
  };

  virtual ~ScanView() = default;
  // The status bar's first panel; the view shortens long paths to the panel's width.
  virtual void ShowStatusPath(const QByteArray& path) = 0;
  virtual void ShowStatusText(const QString& text) = 0;
  virtual void RepaintStatus() = 0;
  virtual void ShowCounters(const ScanCounters& counters, std::int64_t elapsedMs,
                            unsigned fields) = 0;
  virtual void SetScanControls(bool scanning) = 0;
  virtual void SetPauseControls(bool paused) = 0;
  virtual void SetApplicationTitle(const QString& title) = 0;
  // The application hint and the tray icon's hint.
  virtual void SetApplicationHint(const QString& hint) = 0;
  virtual void ShowReportsTab() = 0;
  virtual void Beep() = 0;
};

enum class TargetKind { FixedDrive, RemovableDrive, CdDrive, NetworkDrive, Folder };

inline bool IsDrive(TargetKind kind) { return kind != TargetKind::Folder; }

// One ticked node of the objects tree: its scan path (ending in '/') and its kind.
struct ScanTarget {
  QByteArray path;
  TargetKind kind = TargetKind::Folder;
};

// The objects tree as the scan sees it.
class ScanObjects {
 public:
  virtual ~ScanObjects() = default;
  virtual QList<ScanTarget> TickedTargets() const = 0;
  virtual void UntickAll() = 0;
};

// The findings grid.
class FindingsView {
 public:
  virtual ~FindingsView() = default;
  virtual void ClearFindings() = 0;
  // `examined`: the file the line is about, as the scan found it (unknown for lines that are not
  // about a file of their own, such as an archive's member): what a later deletion must find.
  virtual void AppendFinding(const QByteArray& object, const QString& status,
                             const QString& action, const posix::ExaminedFile& examined) = 0;
  virtual void SetFindingsHint(const QString& hint) = 0;
};

// The report file.
class ScanReport {
 public:
  virtual ~ScanReport() = default;
  virtual void OpenReport() = 0;
  virtual void WriteReportSummary() = 0;
  virtual void AppendFindingLine(const QByteArray& object, const QString& status,
                                 const QString& action) = 0;
  // Why the report of the scan that ends is incomplete, once; empty when it is whole.
  virtual QString TakeWriteFailure() = 0;
};

// Rows of the scanner's text table.
class ScanTexts {
 public:
  virtual ~ScanTexts() = default;
  virtual QString Text(int row, LanguageId language) const = 0;
};

namespace TextRows {
constexpr int Title = 0;
constexpr int ReportTitle = 72;
constexpr int Created = 73;
constexpr int LibrariesLoaded = 74;
constexpr int VirusesKnown = 75;
constexpr int FilesTested = 88;
constexpr int InfectedFiles = 89;
constexpr int SuspectedFiles = 90;
constexpr int CuredFiles = 91;
constexpr int DeletedFiles = 92;
constexpr int ScanTime = 93;
constexpr int Cured = 77;
constexpr int Deleted = 78;
constexpr int InfectedPrefix = 79;
constexpr int SuspiciousPrefix = 80;
constexpr int RebootQuestion = 99;
constexpr int StopQuestion = 100;
}  // namespace TextRows

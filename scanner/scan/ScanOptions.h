#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "common/LanguageId.h"

namespace FileMasks {
constexpr std::int32_t Programs = 1;
constexpr std::int32_t Extended = 2;
constexpr std::int32_t AllFiles = 3;
constexpr std::int32_t UserDefined = 4;
}  // namespace FileMasks

namespace InfectedActions {
constexpr std::int32_t ReportOnly = 1;
constexpr std::int32_t DisinfectDialog = 2;
constexpr std::int32_t DisinfectAll = 3;
constexpr std::int32_t DeleteAll = 4;
constexpr std::int32_t DisinfectOrDelete = 5;
}  // namespace InfectedActions

// The scanner's option record, one field per setting; the Options tab writes it, the scan
// reads it.
struct ScanOptions {
  bool TestFiles = true;
  bool TestArchives = false;
  bool TestSectors = false;
  bool TestMemory = false;
  std::int32_t FileMask = FileMasks::Programs;
  std::int32_t InfectedAction = InfectedActions::ReportOnly;
  bool HeuristicAnalyser = true;
  bool RedundantScan = false;
  bool HeuristicComExe = true;
  bool HeuristicMacro = true;
  bool HeuristicVbsBat = true;
  bool SoundEffects = true;
  bool DiskRevisor = false;
  bool ReportFile = false;
  bool ReportOverride = false;
  QString ReportFileName = QStringLiteral("Report.txt");
  bool UseProxy = false;
  QString ProxyServer;
  std::uint16_t ProxyPort = 80;
  LanguageId Language = Languages::English;
  bool Warning = false;
  // The object the scan worked on last, as path bytes.
  QByteArray LocationPath;
  // Extensions (without the dot) for "User defined"; nothing fills it, so it stays empty.
  QStringList UserExtensions;
};

#pragma once

#include <QString>
#include <array>

#include "common/LanguageId.h"
#include "scanner/scan/ScanPorts.h"

// The scanner's interface texts: 3 languages x 201 rows, filled once.
class TextTable : public ScanTexts {
 public:
  static constexpr int kRows = 201;
  static constexpr char kScannerVersion[] = "1.30a";

  TextTable();
  void FillTextTable();
  QString Text(int row, LanguageId language) const override;

 private:
  std::array<std::array<QString, kRows>, 3> rows_;
};

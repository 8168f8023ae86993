#pragma once

#include <QString>

#include "common/LanguageId.h"
#include "common/window/LanguageTable.h"
#include "scanner/scan/ScanPorts.h"

namespace scanner {

// The scanner's interface texts: 3 languages x 201 rows, filled once.
class TextTable : public ScanTexts {
 public:
  static constexpr int kRows = 201;
  static constexpr char kScannerVersion[] = "1.30a";

  TextTable();
  void FillTextTable();
  QString Text(int row, LanguageId language) const override { return table_.Text(row, language); }

 private:
  windowkit::LanguageTable table_{kRows};
};

}  // namespace scanner

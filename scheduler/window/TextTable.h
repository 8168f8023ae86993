#pragma once

#include <QString>

#include "common/LanguageId.h"
#include "common/window/LanguageTable.h"

namespace sched {

// The window caption, the same in every language; also the title of the program's message boxes.
inline QString Caption() { return QStringLiteral("Scheduler for VYR"); }

// The scheduler's interface texts: 100 rows x 3 languages; rows 0..88 are filled.
class TextTable {
 public:
  static constexpr int kRows = 100;

  TextTable() = default;  // every row empty until FillTextTable
  // Fills rows 0..88; calling it again changes nothing.
  void FillTextTable();
  // The text of `row` in `language` (1 English, 2 Russian, 3 Ukrainian); an empty text for a
  // row outside 0..99 or a language outside 1..3.
  QString Text(int row, LanguageId language) const { return table_.Text(row, language); }

 private:
  windowkit::LanguageTable table_{kRows};
};

}  // namespace sched

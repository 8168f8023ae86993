#pragma once

#include <QString>
#include <array>
#include <span>
#include <vector>

#include "common/LanguageId.h"

namespace windowkit {

// One row of a program's text table: its number and its text in each language (UTF-8).
struct TextRow {
  int number;
  const char* english;
  const char* russian;
  const char* ukrainian;
};

// A program's interface texts: a number of rows in each of the three languages, every text
// empty until it is put in place.
class LanguageTable {
 public:
  explicit LanguageTable(int rows);

  // Puts each row's three texts in place.
  void Fill(std::span<const TextRow> rows);
  // Puts one text a program composes in place; a row or a language outside the table changes
  // nothing.
  void Set(int row, LanguageId language, const QString& text);
  // An empty text for a row outside the table or a language outside 1..3.
  QString Text(int row, LanguageId language) const;

 private:
  bool Holds(int row, LanguageId language) const;

  int rows_;
  std::array<std::vector<QString>, 3> texts_;
};

}  // namespace windowkit

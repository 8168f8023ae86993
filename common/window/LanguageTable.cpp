/*
 * Keeps one vector of `rows` strings per language. Fill, Set and Text all check Holds first, so a
 * row or language out of range is ignored when writing and reads back as empty.
 */
#include "common/window/LanguageTable.h"

namespace windowkit {

LanguageTable::LanguageTable(int rows) : rows_(rows) {
  for (std::vector<QString>& language : texts_) language.resize(static_cast<std::size_t>(rows));
}

void LanguageTable::Fill(std::span<const TextRow> rows) {
  for (const TextRow& row : rows) {
    Set(row.number, Languages::English, QString::fromUtf8(row.english));
    Set(row.number, Languages::Russian, QString::fromUtf8(row.russian));
    Set(row.number, Languages::Ukrainian, QString::fromUtf8(row.ukrainian));
  }
}

void LanguageTable::Set(int row, LanguageId language, const QString& text) {
  // Languages 1..3 map to indexes 0..2 of texts_; for example, Ukrainian (3) goes to index 2.
  if (Holds(row, language)) texts_[language - 1][static_cast<std::size_t>(row)] = text;
}

QString LanguageTable::Text(int row, LanguageId language) const {
  // Row numbers from the text rows are used directly as indexes, so a row number of `rows` or more
  // is dropped.
  if (!Holds(row, language)) return {};
  return texts_[language - 1][static_cast<std::size_t>(row)];
}

bool LanguageTable::Holds(int row, LanguageId language) const {
  return row >= 0 && row < rows_ && language >= Languages::English &&
         language <= Languages::Ukrainian;
}

}  // namespace windowkit

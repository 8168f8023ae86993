#pragma once

#include <QLocale>
#include <QString>
#include <QDate>
#include <QTime>
#include <cstdint>
#include <optional>

// The user's date and time formats, over an injectable locale.
class UserFormats {
 public:
  UserFormats() : locale_(QLocale::system()) {}
  explicit UserFormats(QLocale locale) : locale_(std::move(locale)) {}

  // The long time format without a time-zone field ("14:03:22", "2:03:22 PM").
  QString LongTimeFormat() const;
  QString FormatLongTime(const QTime& time) const;
  QString FormatShortDate(const QDate& date) const;
  // The short date format in Qt's notation ("dd.MM.yyyy", "M/d/yy").
  QString ShortDateFormat() const;
  // The short date format with the year in four digits ("M/d/yy" gives "M/d/yyyy"): how a date
  // that is kept and read back later is written, so that no century is left to a guess.
  QString StoredDateFormat() const;
  QString FormatStoredDate(const QDate& date) const;
  // Reads a stored date leniently, as the Windows conversion did: the order of day, month and
  // year from the short format, any separators, month names where the format has them (numbers
  // too). A year of one or two digits is the one nearest `today` (from 50 years before it to 49
  // after). Nothing when the text holds no valid date.
  std::optional<QDate> ParseShortDate(const QString& text, const QDate& today) const;
  // A span of time (below a day) in the long time format, as the designed "Scan time" shows it.
  QString FormatDuration(std::int64_t milliseconds) const;

 private:
  QLocale locale_;
};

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
  // Reads a stored date leniently, as the Windows conversion did: the order of day, month and
  // year from the short format, any separators, month names where the format has them (numbers
  // too), two-digit years in the window 1930-2029. Nothing when the text holds no valid date.
  std::optional<QDate> ParseShortDate(const QString& text) const;
  // A span of time (below a day) in the long time format, as the designed "Scan time" shows it.
  QString FormatDuration(std::int64_t milliseconds) const;

 private:
  QLocale locale_;
};

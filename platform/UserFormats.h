#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

// The user's date and time formats, over an injectable locale.
class UserFormats {
 public:
  UserFormats() : locale_(QLocale::system()) {}
  explicit UserFormats(QLocale locale) : locale_(std::move(locale)) {}

  // The long time format without a time-zone field ("14:03:22", "2:03:22 PM").
  QString LongTimeFormat() const;
  QString FormatLongTime(const QTime& time) const;

 private:
  QLocale locale_;
};

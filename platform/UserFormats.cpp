#include "platform/UserFormats.h"

#include <QRegularExpression>

QString UserFormats::LongTimeFormat() const {
  QString format = locale_.timeFormat(QLocale::LongFormat);
  // Qt's long format ends in a time zone ("t", "tt", …); the designed format has none.
  static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
  format.replace(zone, QStringLiteral(" "));
  return format.trimmed();
}

QString UserFormats::FormatLongTime(const QTime& time) const {
  return locale_.toString(time, LongTimeFormat());
}

QString UserFormats::FormatShortDate(const QDate& date) const {
  return locale_.toString(date, QLocale::ShortFormat);
}

QString UserFormats::FormatDuration(std::int64_t milliseconds) const {
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  const std::int64_t inDay = ((milliseconds % kDay) + kDay) % kDay;
  return FormatLongTime(QTime(0, 0).addMSecs(static_cast<int>(inDay)));
}

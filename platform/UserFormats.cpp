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

/*
 * Derives the user's date and time formats from one QLocale and formats and reads dates with them.
 * LongTimeFormat and StoredDateFormat rewrite the locale's own patterns, and the Format methods
 * apply them. ParseShortDate splits text into digit and letter runs, gives them to day, month and
 * year in the order OrderOf finds in the short format, then resolves month names and short years
 * before checking the date.
 */
#include "platform/UserFormats.h"

#include <QRegularExpression>

QString UserFormats::LongTimeFormat() const {
  QString format = locale_.timeFormat(QLocale::LongFormat);
  // Qt's long format ends in a time zone ("t", "tt", …); the designed format has none.
  static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
  format.replace(zone, QStringLiteral(" "));
  // The zone's place becomes one space so the fields on both sides stay apart; trimming drops it
  // when the zone came last, so "HH:mm:ss t" gives "HH:mm:ss".
  return format.trimmed();
}

QString UserFormats::FormatLongTime(const QTime& time) const {
  return locale_.toString(time, LongTimeFormat());
}

QString UserFormats::FormatShortDate(const QDate& date) const {
  return locale_.toString(date, QLocale::ShortFormat);
}

QString UserFormats::ShortDateFormat() const { return locale_.dateFormat(QLocale::ShortFormat); }

QString UserFormats::StoredDateFormat() const {
  const QString format = ShortDateFormat();
  QString stored;
  bool quoted = false;
  for (int i = 0; i < format.size();) {
    const QChar c = format[i];
    int run = 1;
    while (!quoted && c != QLatin1Char('\'') && i + run < format.size() && format[i + run] == c) ++run;
    if (c == QLatin1Char('\'')) quoted = !quoted;
    const bool twoDigitYear = !quoted && c == QLatin1Char('y') && run == 2;
    stored += twoDigitYear ? QStringLiteral("yyyy") : format.mid(i, run);
    i += run;
  }
  return stored;
}

QString UserFormats::FormatStoredDate(const QDate& date) const {
  return locale_.toString(date, StoredDateFormat());
}

QString UserFormats::FormatDuration(std::int64_t milliseconds) const {
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  // The remainder is made non-negative and below a day: -1000 ms gives ((-1000 % 86400000) +
  // 86400000) % 86400000 = 86399000, shown as 23:59:59, and it always fits in an int.
  const std::int64_t inDay = ((milliseconds % kDay) + kDay) % kDay;
  return FormatLongTime(QTime(0, 0).addMSecs(static_cast<int>(inDay)));
}

namespace {

enum class Field { Day, Month, Year };

// The order of the fields in a date format, and whether its month is written as a name.
struct DateOrder {
  Field fields[3] = {Field::Day, Field::Month, Field::Year};
  bool monthName = false;
};

DateOrder OrderOf(const QString& format) {
  DateOrder order;
  int found = 0;
  bool quoted = false;
  for (int i = 0; i < format.size() && found < 3;) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      ++i;
      continue;
    }
    int run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (!quoted) {
      // Three or more d's spell a weekday name, which holds no day number, so only d and dd count
      // as the day.
      if (c == QLatin1Char('d') && run <= 2) order.fields[found++] = Field::Day;
      if (c == QLatin1Char('M')) {
        order.fields[found++] = Field::Month;
        order.monthName = run >= 3;
      }
      if (c == QLatin1Char('y')) order.fields[found++] = Field::Year;
    }
    i += run;
  }
  // A format with fewer than three fields falls back to day, month, year with numeric months.
  if (found < 3) return DateOrder{};
  return order;
}

// Month number of a name in the locale's long or short forms, without regard to case and to a
// trailing dot ("окт." and "окт" alike).
int MonthOfName(const QLocale& locale, const QString& name) {
  auto same = [&name](QString candidate) {
    while (candidate.endsWith(QLatin1Char('.'))) candidate.chop(1);
    return !candidate.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0;
  };
  for (int m = 1; m <= 12; ++m) {
    for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
      if (same(locale.monthName(m, type)) || same(locale.standaloneMonthName(m, type))) return m;
    }
  }
  // 0 for an unknown name, which the month range check below refuses.
  return 0;
}

}  // namespace

std::optional<QDate> UserFormats::ParseShortDate(const QString& text, const QDate& today) const {
  // Runs of digits and runs of letters; everything else separates them.
  QStringList tokens;
  QString current;
  bool currentDigits = false;
  for (const QChar c : text) {
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool letter = !digit && c.isLetter();
    // A character of the same kind extends the current run, so "12oct2023" gives "12", "oct" and
    // "2023".
    if ((digit || letter) && !current.isEmpty() && digit == currentDigits) {
      current += c;
      continue;
    }
    if (!current.isEmpty()) tokens.append(current);
    current.clear();
    if (digit || letter) {
      current = c;
      currentDigits = digit;
    }
  }
  if (!current.isEmpty()) tokens.append(current);
  // Exactly three runs are needed; "12.10" or a trailing time both fail here.
  if (tokens.size() != 3) return std::nullopt;

  const DateOrder order = OrderOf(locale_.dateFormat(QLocale::ShortFormat));
  int day = 0, month = 0, year = 0;
  int yearDigits = 0;
  for (int i = 0; i < 3; ++i) {
    const QString& token = tokens[i];
    const bool digits = token[0].isDigit();
    // Letters are accepted only in the month's place; digits are accepted anywhere, months
    // included.
    if (!digits && order.fields[i] != Field::Month) return std::nullopt;
    if (digits && token.size() > 4) return std::nullopt;
    const int number = digits ? token.toInt() : MonthOfName(locale_, token);
    switch (order.fields[i]) {
      case Field::Day: day = number; break;
      case Field::Month: month = number; break;
      case Field::Year:
        year = number;
        yearDigits = static_cast<int>(token.size());
        break;
    }
  }
  if (yearDigits <= 2) {
    // The century that puts the year nearest today.
    const int earliest = (today.isValid() ? today.year() : 2000) - 50;
    // With today in 2024 the window starts at 1974: "30" gives 1974 + ((30 - 1974) % 100 + 100) %
    // 100 = 2030, and "80" gives 1980. An invalid today counts as 2000.
    year = earliest + ((year - earliest) % 100 + 100) % 100;
  }
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const QDate date(year, month, day);
  // A day past the month's end, such as 31 in April, leaves the date invalid and is refused.
  if (!date.isValid() || date.day() != day) return std::nullopt;
  return date;
}

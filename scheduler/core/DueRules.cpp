/*
 * Decides whether a task starts at a given minute, using Gregorian calendar helpers. IsTaskDue
 * checks, in order: enabled state, the task's hour and minute, the pending flag, the start date
 * read in the user's short date format, and finally the recurrence. Because of that order, an
 * unreadable start is reported only for an enabled, pending task whose time is the current minute.
 */
#include "scheduler/core/DueRules.h"

#include <cstdlib>

namespace DueRules {

// For example, 1900 is not a leap year and 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  // Years are limited to 1..9999 even though QDate accepts a wider range.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int DaysBetweenInclusive(const QDate& d1, const QDate& d2) {
  auto valid = [](const QDate& d) { return d.isValid() && IsValidDate(d.year(), d.month(), d.day()); };
  if (!valid(d1) || !valid(d2)) return 0;
  // llabs makes the order of the two dates irrelevant. Jan 1 to Jan 3 gives 3, and the same day
  // gives 1.
  return static_cast<int>(std::llabs(d1.daysTo(d2))) + 1;
}

std::optional<bool> DateOnOrAfter(const QString& a, const QString& b, const UserFormats& formats,
                                  const QDate& today) {
  const auto da = formats.ParseShortDate(a, today);
  const auto db = formats.ParseShortDate(b, today);
  if (!da || !db) return std::nullopt;
  // The same day counts as on or after, so it gives true.
  return *da >= *db;
}

QString TodayText(const Clock& clock, const UserFormats& formats) {
  return formats.FormatStoredDate(clock.Now().date());
}

std::optional<QTime> ReadTaskTime(std::string_view text) {
  auto number = [](std::string_view digits) -> std::optional<int> {
    // Only one or two digits are accepted, so "009", "+9" and " 9" are all rejected.
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    int v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  // Only the first colon splits the text, so "9:05:00" fails because "05:00" has more than two
  // characters.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hours = number(text.substr(0, colon));
  const auto minutes = number(text.substr(colon + 1));
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return QTime(*hours, *minutes);
}

namespace {

bool RecurrenceSelects(const ScheduledTask& task, const QDate& start, const QDate& today) {
  switch (task.type) {
    case 1:
      if (task.date == 0) return true;
      // QDate numbers Monday as 1 and Friday as 5, so -1 selects Monday to Friday.
      if (task.date == -1) return today.dayOfWeek() <= 5;
      if (task.date >= 1 && task.date <= 30)
        return (DaysBetweenInclusive(start, today) - 1) % task.date == 0;
      return false;
    case 2:
      return task.week == today.dayOfWeek();
    case 3:
      // A month without that day has no start.
      return task.day == today.day();
    default:
      return false;
  }
}

}  // namespace

DueAnswer IsTaskDue(const ScheduledTask& task, const QDateTime& now, const UserFormats& formats) {
  if (task.currentStatus != 1) return DueAnswer::NotDue;
  const auto time = ReadTaskTime(task.time);
  const QTime clock = now.time();
  if (!time || time->hour() != clock.hour() || time->minute() != clock.minute())
    return DueAnswer::NotDue;
  // A task that already started this cycle stays not due until its flag is re-armed.
  if (task.status != 1) return DueAnswer::NotDue;
  const QDate today = now.date();
  const auto start = formats.ParseShortDate(QString::fromUtf8(task.start), today);
  if (!start) return DueAnswer::StartUnreadable;
  // A start date later than today is never due, whatever the recurrence.
  if (today < *start) return DueAnswer::NotDue;
  return RecurrenceSelects(task, *start, today) ? DueAnswer::Due : DueAnswer::NotDue;
}

}  // namespace DueRules

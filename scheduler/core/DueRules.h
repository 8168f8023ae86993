#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string_view>

#include "platform/Clock.h"
#include "platform/UserFormats.h"
#include "scheduler/core/ScheduledTask.h"

// When a task is due, and the small calendar functions the rules use. Pure functions: the
// current time and the user's formats come in as arguments.
namespace DueRules {

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// Gregorian, years 1 to 9999.
bool IsValidDate(int year, int month, int day);
// Days from the earlier to the later date counting both ends; 0 when either is not valid.
int DaysBetweenInclusive(const QDate& d1, const QDate& d2);
// Whether date text `a` is the same day as `b` or later; nothing when either cannot be read.
// Two-digit years are read as the year nearest `today`.
std::optional<bool> DateOnOrAfter(const QString& a, const QString& b, const UserFormats& formats,
                                  const QDate& today);

// Today's date text: the current date in the user's short date format, the year in full.
QString TodayText(const Clock& clock, const UserFormats& formats);

// A task's `Time` read as hours and minutes ("9:05" and "09:05" alike); nothing for anything
// else, so such a task never matches a minute.
std::optional<QTime> ReadTaskTime(std::string_view text);

enum class DueAnswer {
  NotDue,
  Due,
  // The task would be due by everything else, but its `Start` cannot be read as a date.
  StartUnreadable,
};

// Whether `task`, read with the due check's defaults, starts at `now`: enabled, its time is
// the current hour and minute, pending, today is its start date or later, and its recurrence
// selects today.
DueAnswer IsTaskDue(const ScheduledTask& task, const QDateTime& now, const UserFormats& formats);

}  // namespace DueRules

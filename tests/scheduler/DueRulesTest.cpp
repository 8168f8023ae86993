/*
 * Checks the scheduling rules: calendar arithmetic, date comparison, reading a task's time text,
 * and the DueAnswer that IsTaskDue gives. Most tests start from the daily 12:30 task built by
 * DailyAtHalfPastTwelve, change a few fields, and ask IsTaskDue about chosen moments. The
 * recurrence tests sweep days of March 2021 or a whole year and collect the days answered Due. All
 * dates are read with the ru_RU formats, except the short-year test, which uses en_US.
 */
#include <gtest/gtest.h>

#include "scheduler/core/DueRules.h"

using namespace DueRules;

namespace {

// The day.month.year start strings used throughout, such as "01.03.2021", are read through this
// locale.
const UserFormats kRussian{QLocale(QStringLiteral("ru_RU"))};

// currentStatus 1 and status 1 both have to be 1 for a task to be due, as the "disabled", "status
// 2" and "not pending" cases show. Type 1 with date 0 means every day from the start date.
ScheduledTask DailyAtHalfPastTwelve() {
  ScheduledTask t;
  t.number = 1;
  t.currentStatus = 1;
  t.time = "12:30";
  t.status = 1;
  t.start = "01.03.2021";  // a Monday
  t.type = 1;
  t.date = 0;
  return t;
}

// The default 12:30:15 falls inside the task's minute, so a call with only a date tests the day
// alone.
QDateTime At(int y, int m, int d, int hour = 12, int minute = 30, int second = 15) {
  return QDateTime(QDate(y, m, d), QTime(hour, minute, second));
}

}  // namespace

TEST(Calendar, LeapYearsMonthLengthsAndValidDates) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));

  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
  // A month outside 1..12 gives 0 rather than failing.
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
  EXPECT_EQ(DaysInMonth(2023, 0), 0);

  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 4, 31));
  // Years run from 1 to 9999. Year 0 and year 10000 are both rejected.
  EXPECT_FALSE(IsValidDate(0, 1, 1));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_TRUE(IsValidDate(9999, 12, 31));
  EXPECT_TRUE(IsValidDate(1, 1, 1));
}

// The count includes both ends, so one day gives 1, and the order of the arguments does not
// matter. Either date being invalid or out of range gives 0. For example, 28 Feb to 1 Mar 2024
// passes 29 Feb and gives 3.
TEST(Calendar, DaysBetweenCountsBothEnds) {
  EXPECT_EQ(DaysBetweenInclusive(QDate(2021, 3, 1), QDate(2021, 3, 1)), 1);
  EXPECT_EQ(DaysBetweenInclusive(QDate(2021, 3, 1), QDate(2021, 3, 4)), 4);
  EXPECT_EQ(DaysBetweenInclusive(QDate(2021, 3, 4), QDate(2021, 3, 1)), 4);
  EXPECT_EQ(DaysBetweenInclusive(QDate(2024, 2, 28), QDate(2024, 3, 1)), 3);
  EXPECT_EQ(DaysBetweenInclusive(QDate(2023, 2, 28), QDate(2023, 3, 1)), 2);
  // 2020 is not in the span, but the span is 365 days apart, and counting both ends adds one: 366.
  EXPECT_EQ(DaysBetweenInclusive(QDate(2020, 12, 31), QDate(2021, 12, 31)), 366);
  EXPECT_EQ(DaysBetweenInclusive(QDate(), QDate(2021, 3, 1)), 0);
  EXPECT_EQ(DaysBetweenInclusive(QDate(2021, 3, 1), QDate(10000, 1, 1)), 0);
}

TEST(Calendar, DateOnOrAfterComparesParsedDates) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<bool> expected;
  };
  // An operand that cannot be read, including the empty string, gives nullopt rather than false.
  const Case cases[] = {
      {"05.03.2021", "05.03.2021", true},  {"04.03.2021", "05.03.2021", false},
      {"01.01.2022", "31.12.2021", true},  {"31.12.2021", "01.01.2022", false},
      {"05.04.2021", "06.03.2021", true},  {"07.11.1997", "05.03.2001", false},
      {"not a date", "05.03.2021", std::nullopt}, {"05.03.2021", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateOnOrAfter(QString::fromUtf8(c.a), QString::fromUtf8(c.b), kRussian, QDate(2021, 3, 10)),
              c.expected)
        << c.a << " vs " << c.b;
}

TEST(DueRules, TaskTimeIsReadAsHoursAndMinutes) {
  struct Case {
    const char* text;
    QTime expected;  // null: never matches
  };
  // An hour of one or two digits from 0 to 23, a colon, and a minute up to 59 is accepted.
  // Seconds, a dot, an AM/PM suffix, three hour digits, a missing hour and a sign are all
  // rejected.
  const Case cases[] = {
      {"09:05", QTime(9, 5)}, {"9:05", QTime(9, 5)}, {"00:00", QTime(0, 0)},
      {"23:59", QTime(23, 59)}, {"12:30", QTime(12, 30)}, {"24:00", QTime()},
      {"12:60", QTime()}, {"", QTime()}, {"9:05:00", QTime()}, {"9.05", QTime()},
      {"9:05 PM", QTime()}, {"123:05", QTime()}, {":05", QTime()}, {"-1:05", QTime()},
  };
  for (const Case& c : cases) {
    const auto t = ReadTaskTime(c.text);
    // value_or maps a rejected text to a null QTime, so it compares equal to the null expectation.
    EXPECT_EQ(t.value_or(QTime()), c.expected) << c.text;
  }
}

// Only hour and minute are matched, so seconds 0 and 15 are both Due, and hour 0 at minute 30 is
// not 12:30. A start date after today is NotDue, and the start date itself is Due. StartUnreadable
// appears only when the other conditions hold; with status 0 the answer is NotDue even though the
// start cannot be read.
TEST(DueRules, ConditionsBeforeTheRecurrence) {
  struct Case {
    const char* what;
    void (*change)(ScheduledTask&);
    QDateTime now;
    DueAnswer expected;
  };
  const Case cases[] = {
      {"due", [](ScheduledTask&) {}, At(2021, 3, 2), DueAnswer::Due},
      {"first second of the minute", [](ScheduledTask&) {}, At(2021, 3, 2, 12, 30, 0), DueAnswer::Due},
      {"minute before", [](ScheduledTask&) {}, At(2021, 3, 2, 12, 29, 59), DueAnswer::NotDue},
      {"minute after", [](ScheduledTask&) {}, At(2021, 3, 2, 12, 31, 0), DueAnswer::NotDue},
      {"same minute in the evening", [](ScheduledTask&) {}, At(2021, 3, 2, 0, 30), DueAnswer::NotDue},
      {"disabled", [](ScheduledTask& t) { t.currentStatus = 0; }, At(2021, 3, 2), DueAnswer::NotDue},
      {"status 2", [](ScheduledTask& t) { t.currentStatus = 2; }, At(2021, 3, 2), DueAnswer::NotDue},
      {"not pending", [](ScheduledTask& t) { t.status = 0; }, At(2021, 3, 2), DueAnswer::NotDue},
      {"empty time", [](ScheduledTask& t) { t.time.clear(); }, At(2021, 3, 2), DueAnswer::NotDue},
      {"single-digit hour", [](ScheduledTask& t) { t.time = "9:05"; }, At(2021, 3, 2, 9, 5),
       DueAnswer::Due},
      {"afternoon", [](ScheduledTask& t) { t.time = "21:05"; }, At(2021, 3, 2, 21, 5), DueAnswer::Due},
      {"start in the future", [](ScheduledTask& t) { t.start = "10.03.2021"; }, At(2021, 3, 9),
       DueAnswer::NotDue},
      {"start date itself", [](ScheduledTask& t) { t.start = "10.03.2021"; }, At(2021, 3, 10),
       DueAnswer::Due},
      {"start unreadable", [](ScheduledTask& t) { t.start = "someday"; }, At(2021, 3, 2),
       DueAnswer::StartUnreadable},
      {"start unreadable, not pending", [](ScheduledTask& t) { t.start = "x"; t.status = 0; },
       At(2021, 3, 2), DueAnswer::NotDue},
      {"unknown type", [](ScheduledTask& t) { t.type = 4; }, At(2021, 3, 2), DueAnswer::NotDue},
      {"no type", [](ScheduledTask& t) { t.type = 0; }, At(2021, 3, 2), DueAnswer::NotDue},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so one case's change never carries into the next.
    ScheduledTask task = DailyAtHalfPastTwelve();
    c.change(task);
    EXPECT_EQ(IsTaskDue(task, c.now, kRussian), c.expected) << c.what;
  }
}

// The date field selects the daily pattern: 0 means every day, -1 means Monday to Friday, and n >
// 0 means every n days counted from the start. For type 2, week picks a weekday from 1 to 7 (5 is
// Friday, 7 is Sunday). For type 3, day picks a day of the month. Values out of range never match.
TEST(DueRules, RecurrencesSelectTheirDays) {
  struct Case {
    const char* what;
    int type, date, week, day;
    const char* start;
    std::vector<int> dueDaysOfMarch2021;  // 1 March 2021 is a Monday
  };
  // Across February: from 26 Feb 2021, a 28-day February puts the next runs on 1, 4, 7, 10 and 13
  // March. Every 30 days from 1 Feb: Feb adds 28 days, so day 30 is 3 March.
  const Case cases[] = {
      {"every day", 1, 0, 0, 0, "01.03.2021", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"every day from the 10th", 1, 0, 0, 0, "10.03.2021", {10, 11, 12, 13, 14}},
      {"every day, start last year", 1, 0, 0, 0, "15.06.2020", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"business days", 1, -1, 0, 0, "01.03.2021", {1, 2, 3, 4, 5, 8, 9, 10, 11, 12}},
      {"every 3 days", 1, 3, 0, 0, "01.03.2021", {1, 4, 7, 10, 13}},
      {"every 3 days across February", 1, 3, 0, 0, "26.02.2021", {1, 4, 7, 10, 13}},
      {"every 1 day", 1, 1, 0, 0, "03.03.2021", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"every 30 days", 1, 30, 0, 0, "01.02.2021", {3}},
      {"daily 31", 1, 31, 0, 0, "01.03.2021", {}},
      {"daily -2", 1, -2, 0, 0, "01.03.2021", {}},
      {"weekly Sunday", 2, 0, 7, 0, "01.03.2021", {7, 14}},
      {"weekly Friday", 2, 0, 5, 0, "01.03.2021", {5, 12}},
      {"weekly 0", 2, 0, 0, 0, "01.03.2021", {}},
      {"weekly 8", 2, 0, 8, 0, "01.03.2021", {}},
      {"monthly 3", 3, 0, 0, 3, "01.03.2021", {3}},
      {"monthly 0", 3, 0, 0, 0, "01.03.2021", {}},
  };
  for (const Case& c : cases) {
    ScheduledTask task = DailyAtHalfPastTwelve();
    task.type = c.type;
    task.date = c.date;
    task.week = c.week;
    task.day = c.day;
    task.start = c.start;
    std::vector<int> due;
    // Only days 1 to 14 at 12:30:15 are probed, so each expected list stays within that span.
    for (int d = 1; d <= 14; ++d) {
      if (IsTaskDue(task, At(2021, 3, d), kRussian) == DueAnswer::Due) due.push_back(d);
    }
    EXPECT_EQ(due, c.dueDaysOfMarch2021) << c.what;
  }
}

// A monthly day that a month lacks is skipped, not moved to the month's last day. Day 31 comes
// only in the 31-day months, and day 29 comes in February only in the leap year 2024.
TEST(DueRules, MonthlyDaysThatSomeMonthsLack) {
  struct Case {
    int day;
    int year;
    std::vector<int> months;
  };
  const Case cases[] = {
      {31, 2022, {1, 3, 5, 7, 8, 10, 12}},
      {30, 2022, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {29, 2023, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {29, 2024, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    ScheduledTask task = DailyAtHalfPastTwelve();
    task.type = 3;
    task.day = c.day;
    std::vector<int> months;
    // Every day of the year is tried at 12:30, and each Due answer adds that day's month.
    for (QDate d(c.year, 1, 1); d.year() == c.year; d = d.addDays(1)) {
      if (IsTaskDue(task, QDateTime(d, QTime(12, 30)), kRussian) == DueAnswer::Due)
        months.push_back(d.month());
    }
    EXPECT_EQ(months, c.months) << "day " << c.day << " in " << c.year;
  }
}

// In en_US the short format has a two-digit year. "31" reads as 2031, so 13 Dec 2026 is still
// before the start, and 1 Jan 2031 is due.
TEST(DueRules, AShortStartYearCountsFromTheCenturyNearestToday) {
  const UserFormats american{QLocale(QStringLiteral("en_US"))};
  ScheduledTask later = DailyAtHalfPastTwelve();
  later.start = "1/1/31";  // 2031, not 1931
  EXPECT_EQ(IsTaskDue(later, QDateTime(QDate(2026, 12, 13), QTime(12, 30)), american), DueAnswer::NotDue);
  EXPECT_EQ(IsTaskDue(later, QDateTime(QDate(2031, 1, 1), QTime(12, 30)), american), DueAnswer::Due);

  // The every-3-days count begins at the 2030 start read the same way: 1, 4, 7, 10.
  ScheduledTask everyThird = DailyAtHalfPastTwelve();
  everyThird.start = "1/1/30";
  everyThird.date = 3;
  std::vector<int> due;
  for (int d = 1; d <= 10; ++d) {
    if (IsTaskDue(everyThird, QDateTime(QDate(2030, 1, d), QTime(12, 30)), american) == DueAnswer::Due)
      due.push_back(d);
  }
  EXPECT_EQ(due, (std::vector<int>{1, 4, 7, 10}));
}

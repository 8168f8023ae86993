#pragma once

namespace sched {

// The rows of the scheduler's TextTable that code composes or refers to by meaning; the
// window's captions go by their plain row numbers.
namespace TextRows {
constexpr int StatusHeader = 17;  // the list's headers run from here to column 6
constexpr int WeekdayBase = 50;   // row WeekdayBase + k is weekday k, 1 Monday to 7 Sunday
constexpr int Worked = 70;
constexpr int Stoped = 71;
constexpr int Everyday = 72;
constexpr int OnBusinessDays = 73;
constexpr int Every = 74;
constexpr int Day = 75;
constexpr int TestOnThe = 76;
constexpr int DayOfEveryMonth = 77;
constexpr int LastRunHeader = 85;
constexpr int ExitQuestion = 87;
}  // namespace TextRows

}  // namespace sched

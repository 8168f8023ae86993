/*
 * Turns a ScheduledTask into the eight texts of its row in the task list, taking every word from a
 * TextTable in the given language. StatusText and RecurrenceText pick table rows from the task's
 * status and recurrence fields. Cells puts their results in column order, with the task's stored
 * strings between them.
 */
#include "scheduler/window/TaskRowTexts.h"

#include "scheduler/window/TextRows.h"
#include "scheduler/window/TextTable.h"

namespace sched {

namespace {
// The English ordinal as the list has always written it: 1-st, 2-d, 3-d, 4-th, 21-th.
QString EnglishSuffix(int day) {
  // Only day 1 gets "-st" and only days 2 and 3 get "-d"; every other day, 22 and 31 included,
  // falls to "-th", so day 22 reads "22-th".
  if (day == 1) return QStringLiteral("-st");
  if (day == 2 || day == 3) return QStringLiteral("-d");
  return QStringLiteral("-th");
}
}  // namespace

QString TaskRowTexts::StatusText(const ScheduledTask& task, LanguageId language,
                                 const sched::TextTable& texts) {
  // Status 1 reads row Worked and status 0 reads row Stoped; any other value returns an empty
  // text, so the status cell stays blank.
  if (task.currentStatus == 1) return texts.Text(sched::TextRows::Worked, language);
  if (task.currentStatus == 0) return texts.Text(sched::TextRows::Stoped, language);
  return {};
}

QString TaskRowTexts::RecurrenceText(const ScheduledTask& task, LanguageId language,
                                     const sched::TextTable& texts) {
  using namespace sched::TextRows;
  const QString every = texts.Text(Every, language);
  // Type 1 is daily: date 0 means every day and -1 business days; 1..30 is composed, so date 3 in
  // English gives "Every" + " " + "3" + " " + "day" = "Every 3 day". Any other date returns an
  // empty text.
  switch (task.type) {
    case 1:
      if (task.date == 0) return texts.Text(Everyday, language);
      if (task.date == -1) return texts.Text(OnBusinessDays, language);
      if (task.date >= 1 && task.date <= 30)
        return every + QLatin1Char(' ') + QString::number(task.date) + QLatin1Char(' ') +
               texts.Text(Day, language);
      return {};
    case 2:
      if (task.week >= 1 && task.week <= 7)
        return every + QLatin1Char(' ') + texts.Text(WeekdayBase + task.week, language);
      return {};
    case 3: {
      // The day is not range-checked, and only English adds a suffix. The rows carry their own
      // blanks, so day 1 gives "Test on the " + "1" + "-st" + " day of every month", and Russian
      // gives "Тестировать 1 числа каждого месяца".
      const QString suffix = language == Languages::English ? EnglishSuffix(task.day) : QString();
      return texts.Text(TestOnThe, language) + QString::number(task.day) + suffix +
             texts.Text(DayOfEveryMonth, language);
    }
    default: return {};
  }
}

QStringList TaskRowTexts::Cells(const ScheduledTask& task, LanguageId language,
                                const sched::TextTable& texts) {
  // Eight entries in column order; the task's std::string fields are read as UTF-8.
  return {StatusText(task, language, texts),      QString::fromStdString(task.name),
          RecurrenceText(task, language, texts),  QString::fromStdString(task.time),
          QString::fromStdString(task.start),     QString::fromStdString(task.path),
          QString::fromStdString(task.param),     QString::fromStdString(task.lastRun)};
}

}  // namespace sched

/*
 * Tests how TaskRowTexts turns a ScheduledTask into the text of its table row, using a freshly
 * filled TextTable for the wording. Recurrence is checked across types, values and languages. The
 * other columns must come out as stored.
 */
#include <gtest/gtest.h>

#include "scheduler/window/TaskRowTexts.h"
#include "scheduler/window/TextTable.h"

using namespace sched;

namespace {

// One recurrence case. A type and value outside the ranges the code accepts expect an empty string
// instead of a caption.
struct RowCase {
  int type;
  int value;  // Date, Week or Day by type
  LanguageId language;
  const char* expected;
};

// Puts the same value into date, week and day, so each case works with whichever field
// RecurrenceText reads for that type.
ScheduledTask Recurring(int type, int value) {
  ScheduledTask task;
  task.type = type;
  task.date = task.week = task.day = value;
  return task;
}

}  // namespace

// In this table, languages 1, 2 and 3 give English, Russian and Ukrainian text.
TEST(TaskRowTexts, RecurrenceInEachLanguage) {
  sched::TextTable texts;
  texts.FillTextTable();
  // Daily (type 1) takes 0 for everyday, -1 for business days and 1 to 30 for "Every N day"; 31
  // and -2 are empty. Weekly (type 2) takes 1 to 7, with 7 as Sunday. Monthly (type 3) adds "-st"
  // only to 1, "-d" to 2 and 3, and "-th" to everything else, including 21 and 22. Types 0 and 4
  // give nothing.
  const RowCase cases[] = {
      {1, 0, 1, "Everyday"},
      {1, -1, 1, "On business days"},
      {1, 1, 1, "Every 1 day"},
      {1, 30, 1, "Every 30 day"},
      {1, 31, 1, ""},
      {1, -2, 1, ""},
      {2, 7, 1, "Every Sunday"},
      {2, 1, 1, "Every Monday"},
      {2, 0, 1, ""},
      {2, 8, 1, ""},
      {3, 1, 1, "Test on the 1-st day of every month"},
      {3, 2, 1, "Test on the 2-d day of every month"},
      {3, 3, 1, "Test on the 3-d day of every month"},
      {3, 4, 1, "Test on the 4-th day of every month"},
      {3, 11, 1, "Test on the 11-th day of every month"},
      {3, 21, 1, "Test on the 21-th day of every month"},
      {3, 22, 1, "Test on the 22-th day of every month"},
      {3, 1, 2, "Тестировать 1 числа каждого месяца"},
      {3, 15, 2, "Тестировать 15 числа каждого месяца"},
      {3, 21, 3, "Тестувати 21 числа кожного мiсяця"},
      {1, 3, 2, "Каждый 3 день"},
      {2, 7, 3, "Кожного Неділя"},
      {0, 1, 1, ""},
      {4, 1, 1, ""},
  };
  // The message names the failing case, since every case shares this one assertion.
  for (const RowCase& c : cases) {
    EXPECT_EQ(TaskRowTexts::RecurrenceText(Recurring(c.type, c.value), c.language, texts),
              QString::fromUtf8(c.expected))
        << "type " << c.type << " value " << c.value << " language " << int(c.language);
  }
}

// Cells must give eight columns in this order: status, name, recurrence, time, start, path, param
// and last run. The stored strings pass through untouched, including the double blank in param.
TEST(TaskRowTexts, StatusAndTheOtherColumnsAsStored) {
  sched::TextTable texts;
  texts.FillTextTable();
  ScheduledTask task;
  task.name = "Nightly";
  task.time = "9:05";
  task.start = "01.03.2021";
  task.path = "/data/My Files";
  task.param = "/ALL /CC /AR  /R /H0";
  task.lastRun = "07.11.1997";
  task.type = 1;
  task.currentStatus = 1;
  EXPECT_EQ(TaskRowTexts::Cells(task, Languages::English, texts),
            QStringList({"Worked", "Nightly", "Everyday", "9:05", "01.03.2021", "/data/My Files",
                         "/ALL /CC /AR  /R /H0", "07.11.1997"}));
  // Status 0 maps to the stopped text, 1 to the working text, and 2 to an empty string.
  task.currentStatus = 0;
  EXPECT_EQ(TaskRowTexts::StatusText(task, Languages::English, texts), "Stoped");
  EXPECT_EQ(TaskRowTexts::StatusText(task, Languages::Russian, texts), QStringLiteral("Не работаем"));
  task.currentStatus = 2;
  EXPECT_EQ(TaskRowTexts::StatusText(task, Languages::English, texts), "");
  task.currentStatus = 1;
  EXPECT_EQ(TaskRowTexts::StatusText(task, Languages::Russian, texts), QStringLiteral("Работаем"));
}

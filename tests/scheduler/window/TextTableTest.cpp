/*
 * Pins the wording of the scheduler window's text table and the help pages the build puts beside
 * the program. English rows are compared character for character. Fixed Russian and Ukrainian rows
 * are compared as UTF-8 bytes, and the remaining translations are checked for mixed or foreign
 * alphabets. Row 45 gets its own test because its run of blanks is part of the text. The table
 * must be empty before FillTextTable, hold rows 0 to 88 after it, and give an empty text for any
 * row or language outside it.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <string>
#include <utility>

#include "scheduler/window/TextRows.h"
#include "scheduler/window/TextTable.h"
#include "support/TestFolders.h"

namespace {

using sched::TextTable;

// The three languages the table holds, used to sweep every row in each of them.
constexpr LanguageId kAll[] = {Languages::English, Languages::Russian, Languages::Ukrainian};

// Every test starts from a table filled once, so no test depends on another's state.
sched::TextTable Filled() {
  TextTable table;
  table.FillTextTable();
  return table;
}

// Every English row as the program has always shown it, spelling mistakes included; row 45 is
// checked on its own for its gap.
const char* const kEnglish[89] = {
    "File", "Save as default", "Exit", "Task", "New task", "Delete task", "Run task", "Stop task",
    "Setup", "Run Scheduler", "Stop Scheduler", "Starting with Windows", "Help", "How to use",
    "VYR on Internet", "About", "Main", "Status", "Title", "Execute", "Time", "Day", "Disk",
    "Options", "Options", "Name", "Files", "Test all files", "Test only *.com *.exe", "Smart test",
    "If the virus is detected", "Cure all", "Delete all", "Cure if possible, delete if incurable",
    "Additionally", "Test boot", "Test archives", "Test memory", "Daily", "Date and time of start",
    "Time of start:", "Date of start:", "Execute this task", "Everyday:", "On business days:",
    nullptr, "Weekly", "Date and time of start", "Time of start:", "Date of start:",
    "Days of testing", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
    "Monthly", "Date and time of start", "Time of start:", "Date of start:", "Date of testing",
    "Language", "English", "Russian", "Ukrainian", "Aboute", "Enabled", "Edit task", "Worked",
    "Stoped", "Everyday", "On business days", "Every", "day", "Test on the ", " day of every month",
    "To execute this task", "Browse ...", "What to test", "Select path for test", "Report",
    "System report", "Task report", "Last run", "Sound effects", "Exit with Scheduler ?",
    "Test only",
};

// One row's expected wording in all three languages, compared byte for byte.
struct Translated {
  int row;
  const char* english;
  const char* russian;
  const char* ukrainian;
};

// The rows whose Russian and Ukrainian wording is fixed, byte for byte: the Ukrainian Latin "i"
// of rows 30, 77 and 87, and the blanks of 76 and 77 that the monthly cell is joined by.
const Translated kTranslated[] = {
      {9, "Run Scheduler", "Запустить шедулер", "Стартувати планувальник завдань"},
      {14, "VYR on Internet", "VYR в интернете", "VYR в інтернеті"},
      {15, "About", "О нас", "Про нас"},
      {16, "Main", "Основные", "Основні"},
      {23, "Options", "Параметры проверки", "Параметри перевірки"},
      {24, "Options", "Настройки", "Опції"},
      {29, "Smart test", "Быстрый тест", "Швидкий тест"},
      {30, "If the virus is detected", "Действие", "Дiя"},
      {38, "Daily", "Ежедневно", "Щоденно"},
      {43, "Everyday:", "Каждый день", "Кожного дня"},
      {44, "On business days:", "В бизнес дни", "У бізнес дні"},
      {46, "Weekly", "Еженедельно", "Щотижнево"},
      {51, "Monday", "Понедельник", "Понеділок"},
      {52, "Tuesday", "Вторник", "Вівторок"},
      {53, "Wednesday", "Среда", "Середа"},
      {54, "Thursday", "Четверг", "Четвер"},
      {55, "Friday", "Пятница", "П'ятниця"},
      {56, "Saturday", "Суббота", "Субота"},
      {57, "Sunday", "Воскресенье", "Неділя"},
      {58, "Monthly", "Ежемесячно", "Щомісячно"},
      {63, "Language", "Языки", "Мова"},
      {64, "English", "Английския", "Англійська"},
      {65, "Russian", "Руский", "Російська"},
      {66, "Ukrainian", "Украинский", "Українська"},
      {67, "Aboute", "О нас", "Про нас"},
      {70, "Worked", "Работаем", "Працюемо"},
      {71, "Stoped", "Не работаем", "Не працюємо"},
      {72, "Everyday", "Ежедневно", "Кожного дня"},
      {73, "On business days", "По рабочим дням", "У бізнес дні"},
      {74, "Every", "Каждый", "Кожного"},
      {75, "day", "день", "дня"},
      {76, "Test on the ", "Тестировать ", "Тестувати "},
      {77, " day of every month", " числа каждого месяца", " числа кожного мiсяця"},
      {87, "Exit with Scheduler ?", "Завершить работу?", "Закiнчити роботу?"},
      {88, "Test only", "Только тест", "Лише тест"},
};

TEST(SchedulerTexts, EnglishRowsAsTheProgramShowsThem) {
  const TextTable table = Filled();
  // The nullptr at row 45 skips that row here.
  for (int row = 0; row < 89; ++row) {
    if (!kEnglish[row]) continue;
    EXPECT_EQ(table.Text(row, Languages::English).toStdString(), kEnglish[row]) << "row " << row;
  }
  using namespace sched::TextRows;
  // Ties the named row constants in TextRows to their English text, so a renumbered constant shows
  // up as a mismatch. WeekdayBase + 1 must be Monday and WeekdayBase + 7 Sunday, matching the
  // weekly values 1 to 7.
  const std::pair<int, const char*> named[] = {
      {StatusHeader, "Status"}, {WeekdayBase + 1, "Monday"}, {WeekdayBase + 7, "Sunday"},
      {Worked, "Worked"}, {Stoped, "Stoped"}, {Everyday, "Everyday"},
      {OnBusinessDays, "On business days"}, {Every, "Every"}, {Day, "day"},
      {TestOnThe, "Test on the "}, {DayOfEveryMonth, " day of every month"},
      {LastRunHeader, "Last run"}, {ExitQuestion, "Exit with Scheduler ?"}};
  for (const auto& [row, english] : named)
    EXPECT_EQ(table.Text(row, Languages::English).toStdString(), english) << "row " << row;
}

TEST(SchedulerTexts, FixedTranslationsByteForByte) {
  const TextTable table = Filled();
  for (const Translated& t : kTranslated) {
    SCOPED_TRACE(t.row);
    EXPECT_EQ(table.Text(t.row, Languages::English).toStdString(), t.english);
    // Comparing UTF-8 bytes rather than QStrings catches look-alike letters, such as a Latin "i"
    // standing in for a Cyrillic one.
    EXPECT_EQ(table.Text(t.row, Languages::Russian).toUtf8().toStdString(), t.russian);
    EXPECT_EQ(table.Text(t.row, Languages::Ukrainian).toUtf8().toStdString(), t.ukrainian);
  }
}

TEST(SchedulerTexts, EveryNDaysCaptionKeepsItsGapForTheNumberBox) {
  const TextTable table = Filled();
  // Row 45 is the caption around the number box: the word before, a fixed run of blanks, then the
  // word after. English has 30 blanks; Russian and Ukrainian have 25.
  const struct {
    LanguageId language;
    const char* before;
    int blanks;
    const char* after;
  } cases[] = {
      {Languages::English, "Every", 30, "day"},
      {Languages::Russian, "Каждый", 25, "день"},
      {Languages::Ukrainian, "Кожного", 25, "дня"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.language));
    EXPECT_EQ(table.Text(45, c.language).toStdString(),
              c.before + std::string(c.blanks, ' ') + c.after);
  }
}

// Before FillTextTable, every row in every language is empty, up to kRows.
TEST(SchedulerTexts, EmptyUntilFilledThenRowsZeroTo88InEveryLanguage) {
  TextTable table;
  for (LanguageId language : kAll)
    for (int row = 0; row < TextTable::kRows; ++row)
      EXPECT_TRUE(table.Text(row, language).isEmpty()) << "row " << row;

  table.FillTextTable();
  // Filling a second time must leave row 45 unchanged, which shows that FillTextTable overwrites
  // rows rather than appending to them.
  const QString before = table.Text(45, Languages::Ukrainian);
  table.FillTextTable();
  EXPECT_EQ(table.Text(45, Languages::Ukrainian), before);
  for (LanguageId language : kAll) {
    for (int row = 0; row < TextTable::kRows; ++row) {
      SCOPED_TRACE(testing::Message() << "language " << int(language) << " row " << row);
      // Rows 0 to 88 must be non-empty, and every row from 89 to kRows - 1 must stay empty.
      EXPECT_EQ(table.Text(row, language).isEmpty(), row > 88);
    }
  }
}

TEST(SchedulerTexts, RowOrLanguageOutsideTheTableGivesAnEmptyText) {
  const TextTable table = Filled();
  // Rows below zero, at kRows or far past it, and language ids 0, 4 and 255 all read as an empty
  // text rather than failing.
  const struct {
    int row;
    LanguageId language;
  } cases[] = {{-1, Languages::English}, {TextTable::kRows, Languages::Russian},
               {1000, Languages::Ukrainian}, {0, 0}, {0, 4}, {17, 255}};
  for (const auto& c : cases)
    EXPECT_TRUE(table.Text(c.row, c.language).isEmpty()) << c.row << " " << int(c.language);
}

// Words mixing Latin and Cyrillic letters: a slip of the keyboard layout.
QStringList MixedWords(const QString& text) {
  QStringList mixed;
  // Splits on runs of anything that is not a letter, so digits, blanks and punctuation separate
  // words. SkipEmptyParts drops the empty piece a leading separator would leave.
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("[^\\p{L}]+")),
                                        Qt::SkipEmptyParts)) {
    bool latin = false, cyrillic = false;
    for (QChar c : word) {
      latin = latin || c.script() == QChar::Script_Latin;
      cyrillic = cyrillic || c.script() == QChar::Script_Cyrillic;
    }
    // A word counts as mixed only if it has at least one Latin and at least one Cyrillic letter. A
    // purely Latin word such as "VYR" passes.
    if (latin && cyrillic) mixed << word;
  }
  return mixed;
}

// The rows whose wording is ours: no mixed words, Russian without Ukrainian letters and
// Ukrainian without Russian ones.
TEST(SchedulerTexts, OurOwnTranslationsUseTheirOwnAlphabet) {
  const TextTable table = Filled();
  // Rows listed in kTranslated, plus row 45, are skipped because their bytes are pinned elsewhere;
  // some of them hold a Latin "i" on purpose.
  auto fixed = [](int row) {
    for (const Translated& t : kTranslated)
      if (t.row == row) return true;
    return row == 45;
  };
  // Letters found in only one of the two alphabets. Each language's rows must not use the other's.
  const QString ukrainianOnly = QStringLiteral("ієїґІЄЇҐ");
  const QString russianOnly = QStringLiteral("ыэъёЫЭЪЁ");
  for (int row = 0; row < 89; ++row) {
    if (fixed(row)) continue;
    const QString russian = table.Text(row, Languages::Russian);
    const QString ukrainian = table.Text(row, Languages::Ukrainian);
    SCOPED_TRACE((QString::number(row) + ": " + russian + " / " + ukrainian).toStdString());
    // The two texts are checked in one string, joined by a blank so that the last word of one and
    // the first word of the other never merge.
    EXPECT_TRUE(MixedWords(russian + " " + ukrainian).isEmpty());
    for (QChar c : ukrainianOnly) EXPECT_FALSE(russian.contains(c));
    for (QChar c : russianOnly) EXPECT_FALSE(ukrainian.contains(c));
  }
}

// The help pages are looked up under the built program folder. Each must exist as a regular file
// and have at least one byte.
TEST(SchedulerHelp, BuildLaysOutAPageForEveryLanguage) {
  const QString folder = QString::fromStdString(vyrtest::BuiltProgramFolder()) + "/help/";
  // The names are matched with the case shown, which matters on a case-sensitive file system.
  for (const char* page : {"sched_eng.html", "sched_rus.html", "SCHED_UKR.html", "help.css"}) {
    const QFileInfo file(folder + page);
    EXPECT_TRUE(file.isFile()) << file.filePath().toStdString();
    EXPECT_GT(file.size(), 0) << file.filePath().toStdString();
  }
}

}  // namespace

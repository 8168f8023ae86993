/*
 * Holds the scheduler's interface texts as one fixed list of English, Russian and Ukrainian
 * strings keyed by row number. FillTextTable copies the list into one array per language. Text
 * answers lookups by row and language and returns an empty text when either is out of range. The
 * list skips row 45. FillTextTable writes that row separately as two words with a run of blanks
 * between them, so that a number box can sit in the gap.
 */
#include "scheduler/window/TextTable.h"

namespace sched {
namespace {

// One list entry: the row it fills and its text in each of the three languages, as UTF-8 literals.
struct Row {
  int number;
  const char* english;
  const char* russian;
  const char* ukrainian;
};

// Row 45 is composed in FillTextTable. The Ukrainian rows keep the Latin "i" where the program
// has always shown it ("Дiя", " числа кожного мiсяця", "Закiнчити роботу?"); rows 76 and 77 are
// joined around a day number, hence their blanks.
const Row kTexts[] = {
    {0, "File", "Файл", "Файл"},
    {1, "Save as default", "Сохранить по умолчанию", "Зберегти за замовчуванням"},
    {2, "Exit", "Выход", "Вихід"},
    {3, "Task", "Задание", "Завдання"},
    {4, "New task", "Новое задание", "Нове завдання"},
    {5, "Delete task", "Удалить задание", "Видалити завдання"},
    {6, "Run task", "Запустить задание", "Запустити завдання"},
    {7, "Stop task", "Остановить задание", "Зупинити завдання"},
    {8, "Setup", "Настройка", "Налаштування"},
    {9, "Run Scheduler", "Запустить шедулер", "Стартувати планувальник завдань"},
    {10, "Stop Scheduler", "Остановить шедулер", "Зупинити планувальник завдань"},
    {11, "Starting with Windows", "Запускать вместе с Windows", "Запускати разом з Windows"},
    {12, "Help", "Справка", "Довідка"},
    {13, "How to use", "Как пользоваться", "Як користуватися"},
    {14, "VYR on Internet", "VYR в интернете", "VYR в інтернеті"},
    {15, "About", "О нас", "Про нас"},
    {16, "Main", "Основные", "Основні"},
    {17, "Status", "Состояние", "Стан"},
    {18, "Title", "Название", "Назва"},
    {19, "Execute", "Выполнять", "Виконувати"},
    {20, "Time", "Время", "Час"},
    {21, "Day", "День", "День"},
    {22, "Disk", "Диск", "Диск"},
    {23, "Options", "Параметры проверки", "Параметри перевірки"},
    {24, "Options", "Настройки", "Опції"},
    {25, "Name", "Название", "Назва"},
    {26, "Files", "Файлы", "Файли"},
    {27, "Test all files", "Тестировать все файлы", "Тестувати всі файли"},
    {28, "Test only *.com *.exe", "Тестировать только *.com *.exe", "Тестувати лише *.com *.exe"},
    {29, "Smart test", "Быстрый тест", "Швидкий тест"},
    {30, "If the virus is detected", "Действие", "Дiя"},
    {31, "Cure all", "Лечить все", "Лікувати всі"},
    {32, "Delete all", "Удалять все", "Видаляти всі"},
    {33, "Cure if possible, delete if incurable", "Лечить, если возможно, удалять неизлечимые",
     "Лікувати, якщо можливо, видаляти невиліковні"},
    {34, "Additionally", "Дополнительно", "Додатково"},
    {35, "Test boot", "Тестировать загрузочный сектор", "Тестувати завантажувальний сектор"},
    {36, "Test archives", "Тестировать архивы", "Тестувати архіви"},
    {37, "Test memory", "Тестировать память", "Тестувати пам'ять"},
    {38, "Daily", "Ежедневно", "Щоденно"},
    {39, "Date and time of start", "Дата и время запуска", "Дата і час запуску"},
    {40, "Time of start:", "Время запуска:", "Час запуску:"},
    {41, "Date of start:", "Дата запуска:", "Дата запуску:"},
    {42, "Execute this task", "Выполнять это задание", "Виконувати це завдання"},
    {43, "Everyday:", "Каждый день", "Кожного дня"},
    {44, "On business days:", "В бизнес дни", "У бізнес дні"},
    {46, "Weekly", "Еженедельно", "Щотижнево"},
    {47, "Date and time of start", "Дата и время запуска", "Дата і час запуску"},
    {48, "Time of start:", "Время запуска:", "Час запуску:"},
    {49, "Date of start:", "Дата запуска:", "Дата запуску:"},
    {50, "Days of testing", "Дни тестирования", "Дні тестування"},
    {51, "Monday", "Понедельник", "Понеділок"},
    {52, "Tuesday", "Вторник", "Вівторок"},
    {53, "Wednesday", "Среда", "Середа"},
    {54, "Thursday", "Четверг", "Четвер"},
    {55, "Friday", "Пятница", "П'ятниця"},
    {56, "Saturday", "Суббота", "Субота"},
    {57, "Sunday", "Воскресенье", "Неділя"},
    {58, "Monthly", "Ежемесячно", "Щомісячно"},
    {59, "Date and time of start", "Дата и время запуска", "Дата і час запуску"},
    {60, "Time of start:", "Время запуска:", "Час запуску:"},
    {61, "Date of start:", "Дата запуска:", "Дата запуску:"},
    {62, "Date of testing", "Дата тестирования", "Дата тестування"},
    {63, "Language", "Языки", "Мова"},
    {64, "English", "Английския", "Англійська"},
    {65, "Russian", "Руский", "Російська"},
    {66, "Ukrainian", "Украинский", "Українська"},
    {67, "Aboute", "О нас", "Про нас"},
    {68, "Enabled", "Включено", "Увімкнено"},
    {69, "Edit task", "Изменить задание", "Змінити завдання"},
    {70, "Worked", "Работаем", "Працюемо"},
    {71, "Stoped", "Не работаем", "Не працюємо"},
    {72, "Everyday", "Ежедневно", "Кожного дня"},
    {73, "On business days", "По рабочим дням", "У бізнес дні"},
    {74, "Every", "Каждый", "Кожного"},
    {75, "day", "день", "дня"},
    {76, "Test on the ", "Тестировать ", "Тестувати "},
    {77, " day of every month", " числа каждого месяца", " числа кожного мiсяця"},
    {78, "To execute this task", "Выполнять это задание", "Виконувати це завдання"},
    {79, "Browse ...", "Обзор ...", "Огляд ..."},
    {80, "What to test", "Что тестировать", "Що тестувати"},
    {81, "Select path for test", "Выберите путь для тестирования", "Виберіть шлях для тестування"},
    {82, "Report", "Отчёт", "Звіт"},
    {83, "System report", "Системный отчёт", "Системний звіт"},
    {84, "Task report", "Отчёт задания", "Звіт завдання"},
    {85, "Last run", "Последний запуск", "Останній запуск"},
    {86, "Sound effects", "Звуковые эффекты", "Звукові ефекти"},
    {87, "Exit with Scheduler ?", "Завершить работу?", "Закiнчити роботу?"},
    {88, "Test only", "Только тест", "Лише тест"},
};

// The caption of the "every N days" choice: the number box sits in the gap between the words.
QString WithGap(const char* before, int blanks, const char* after) {
  // Example: WithGap("Every", 30, "day") gives "Every", then thirty spaces, then "day", 38
  // characters in all.
  return QString::fromUtf8(before) + QString(blanks, QLatin1Char(' ')) + QString::fromUtf8(after);
}

}  // namespace

TextTable::TextTable() = default;

void TextTable::FillTextTable() {
  // The arrays are indexed by language minus one, the same index Text uses, so the three languages
  // must be the values 1 to 3 for both to agree.
  auto& en = rows_[Languages::English - 1];
  auto& ru = rows_[Languages::Russian - 1];
  auto& uk = rows_[Languages::Ukrainian - 1];
  // Each entry writes its row in all three languages. A second call writes the same strings again,
  // so it leaves the table as it was. Rows the list does not name, 45 and 89 and above, are not
  // touched by this loop. Each row number is used directly as an index, so it must stay below
  // kRows.
  for (const Row& row : kTexts) {
    en[row.number] = QString::fromUtf8(row.english);
    ru[row.number] = QString::fromUtf8(row.russian);
    uk[row.number] = QString::fromUtf8(row.ukrainian);
  }
  // Row 45 is written after the loop. The gap is 30 blanks in English and 25 in Russian and
  // Ukrainian. The editor's PlaceDayCountBox puts the day-count box into these blanks.
  en[45] = WithGap("Every", 30, "day");
  ru[45] = WithGap("Каждый", 25, "день");
  uk[45] = WithGap("Кожного", 25, "дня");
}

QString TextTable::Text(int row, LanguageId language) const {
  // An out-of-range row or language returns an empty text instead of indexing past the arrays. For
  // example, Text(100, 1) and Text(5, 0) are both empty.
  if (row < 0 || row >= kRows || language < 1 || language > 3) return {};
  return rows_[language - 1][row];
}

}  // namespace sched

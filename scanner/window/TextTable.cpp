/*
 * Builds the scanner's interface text table in English, Russian and Ukrainian. A fixed array gives
 * each text row with its own row number and its three translations. The constructor copies that
 * array into a LanguageTable of kRows rows, then composes the two rows that need the version
 * string at run time. After construction, Text only reads the table, so the window and the scan
 * core can look rows up through ScanTexts in any order. WindowTexts::ApplyTexts is one such
 * reader; it puts rows 1 to 97 on the main window's controls by number.
 */
#include "scanner/window/TextTable.h"

namespace scanner {

namespace {

// Rows 0 and 72 are built from the version; rows 76, 94, 98 and 101 to 200 stay empty.
// The labels of rows 88 to 92 carry trailing spaces so that the colons of the report summary
// stand in one column in each language.
const windowkit::TextRow kTexts[] = {
    {1, "File", "Файл", "Файл"},
    {2, "Test", "Тест", "Тест"},
    {3, "Language", "Язык", "Мова"},
    {4, "Help", "Справка", "Довідка"},
    {5, "Save options as default", "Сохранить настройки по умолчанию",
     "Зберегти налаштування за замовчуванням"},
    {6, "Load options...", "Загрузить настройки...", "Завантажити налаштування..."},
    {7, "Save options as...", "Сохранить настройки как...", "Зберегти налаштування як..."},
    {8, "Exit", "Выход", "Вихід"},
    {9, "Start test", "Начать поиск", "Почати пошук"},
    {10, "Stop", "Стоп", "Зупинити"},
    {11, "Add folder", "Добавить папку", "Додати папку"},
    {12, "Delete folder", "Удалить папку", "Видалити папку"},
    {13, "English", "Английский", "Англійська"},
    {14, "Russian", "Русский", "Російська"},
    {15, "Ukrainian", "Украинский", "Українська"},
    {16, "Contents", "Содержание", "Зміст"},
    {17, "VYR-center on the Web", "ВЫР-центр в Интернете", "ВЫР-центр у Інтернеті"},
    {18, "About", "О программе", "Про програму"},
    {19, "Pause", "Пауза", "Призупинити"},
    {20, "Test objects", "Объекты", "Об’єкти"},
    {21, "Options", "Настройки", "Налаштування"},
    {22, "Reports", "Отчёты", "Звіти"},
    {23, "Tools", "Сервис", "Сервіс"},
    {24, "Objects for test", "Объекты для тестирования", "Об’єкти для тестування"},
    {25, "Files", "Файлы", "Файли"},
    {26, "Archives", "Архивы", "Архіви"},
    {27, "Sectors", "Секторы", "Сектори"},
    {28, "Memory", "Память", "Пам’ять"},
    {29, "File types", "Типы файлов", "Типи файлів"},
    {30, "Programs", "Программы", "Програми"},
    {31, "Extended", "Расширенные", "Розширені"},
    {32, "All files", "Все файлы", "Усі файли"},
    {33, "User defined", "Заданные пользователем", "Задані користувачем"},
    {34, "Action", "Действие", "Дія"},
    {35, "Report only", "Только отчёт", "Лише звіт"},
    {36, "Disinfect dialog", "Диалог лечения", "Діалог лікування"},
    {37, "Disinfect all infected", "Лечить все заражённые", "Лікувати всі інфіковані"},
    {38, "Delete all infected", "Удалять все заражённые", "Видаляти всі інфіковані"},
    {39, "Disinfect all and delete uncurable", "Лечить все и удалять неизлечимые",
     "Лікувати всі і видаляти невиліковні"},
    {40, "Heuristics", "Эвристика", "Евристика"},
    {41, "Heuristic analyser", "Эвристический анализатор", "Евристичний аналізатор"},
    {42, "Redundant scan", "Избыточное сканирование", "Надлишкове сканування"},
    {43, "COM EXE heuristic", "Эвристика COM EXE", "Евристика COM EXE"},
    {44, "MACRO heuristic", "Эвристика макросов", "Евристика макросів"},
    {45, "VBS BAT heuristic", "Эвристика VBS BAT", "Евристика VBS BAT"},
    {46, "Sound effects", "Звуковые эффекты", "Звукові ефекти"},
    {47, "Disk revisor", "Ревизор диска", "Ревізор диска"},
    {48, "Report file", "Файл отчёта", "Файл звіту"},
    {49, "Append file", "Дописывать в файл", "Дописувати у файл"},
    {50, "Objects tested", "Протестировано", "Протестовано"},
    {51, "Sectors:", "Секторов:", "Секторів:"},
    {52, "Files:", "Файлов:", "Файлів:"},
    {53, "Folders:", "Папок:", "Папок:"},
    {54, "Archives:", "Архивов:", "Архівів:"},
    {55, "Scan time:", "Время:", "Час:"},
    {56, "Found", "Обнаружено", "Виявлено"},
    {57, "Viruses:", "Вирусов:", "Вірусів:"},
    {58, "Virus bodies:", "Вирусных тел:", "Вірусних тіл:"},
    {59, "Suspicious:", "Подозрительных:", "Підозрілих:"},
    {60, "Disinfected:", "Вылечено:", "Вилікувано:"},
    {61, "Deleted:", "Удалено:", "Видалено:"},
    {62, "Task manager", "Диспетчер задач", "Диспетчер завдань"},
    {63, "Update via the internet", "Обновление через Интернет", "Оновлення через Інтернет"},
    {64, "Process info", "Информация о процессе", "Інформація про процес"},
    {65, "Files", "Файлы", "Файли"},
    {66, "Count Threads", "Нити", "Потоки"},
    {67, "Priority", "Приоритет", "Пріоритет"},
    {68, "Type", "Тип", "Тип"},
    {69, "Files", "Файлы", "Файли"},
    {70, "Status", "Состояние", "Стан"},
    {71, "Action", "Действие", "Дія"},
    {73, "Created", "Создан", "Створено"},
    {74, "libraries loaded", "библиотек загружено", "бібліотек завантажено"},
    {75, "viruses known", "вирусов известно", "вірусів відомо"},
    {77, "Cured", "Вылечен", "Вилікувано"},
    {78, "Deleted", "Удалён", "Видалено"},
    {79, "infected: ", "инфицирован: ", "інфіковано: "},
    {80, "suspicious: ", "подозрительный: ", "підозрілий: "},
    {81, "Infected by", "Инфицированн", "Інфековано"},
    {82, "Cure", "Лечить", "Лікувати"},
    {83, "Delete", "Удалить", "Видалити"},
    {84, "Skip", "Пропустить", "Пропустити"},
    {85, "Cure All", "Лечить все", "Лікувати всі"},
    {86, "Delete All", "Удалить все", "Видалити всі"},
    {87, "Skip all", "Пропустить все", "Пропустити всі"},
    {88, "Files tested    : ", "Протестированно файлов : ", "Протестовано файлів : "},
    {89, "Infected files  : ", "Зараженных файлов      : ", "Інфіковані файли    : "},
    {90, "Suspected files : ", "Подозрительных файлов  : ", "Підозрілі файли     : "},
    {91, "Cured files     : ", "Вылеченных файлов      : ", "Вилікувано файлів   : "},
    {92, "Deleted files   : ", "Удалённых файлов       : ", "Видалено файлів     : "},
    {93, "Scan time : ", "Время сканирования : ", "Час тестування : "},
    {95, "Terminate process", "Завершить процесс", "Завершити процес"},
    {96, "Refresh", "Обновить", "Оновити"},
    {97, "Start", "Запустить", "Запустити"},
    {99, "Reboot PC ?", "Перезагрузить компьютер (рекомендуется для корректного лечения)?",
     "Перезавантажити компьютер (рекомендовано для коректного лікування)?"},
    {100, "Do you want stop scaning ?", "Завершить тестирование ?", "Закінчити тестування ?"},
};

}  // namespace

// Filling in the constructor means no caller can ever see a half-built table, because every row
// exists before the first Text lookup.
TextTable::TextTable() { FillTextTable(); }

// The fixed rows come first and the version rows second. The array carries no entry for row 0 or
// 72, so those two rows hold nothing but what the Set calls below give them.
void TextTable::FillTextTable() {
  using namespace Languages;
  // The entries carry explicit row numbers because the array skips rows 0, 72, 76, 94 and 98.
  // Position in the array therefore cannot stand for the row.
  table_.Fill(kTexts);
  // The version is a plain ASCII char array, so Latin-1 decoding gives the same characters. With
  // "1.30a" the English title ends in "v1.30a for Win32".
  const QString version = QString::fromLatin1(kScannerVersion);
  // Only the English title differs from the others. Russian and Ukrainian share one Cyrillic
  // title, so the same string is set for both languages below.
  const QString english = QStringLiteral("VYR v") + version + QStringLiteral(" for Win32");
  const QString cyrillic = QStringLiteral("ВЫР v") + version + QStringLiteral(" для Win32");
  // Row 0 is the bare title in each language.
  table_.Set(0, English, english);
  table_.Set(0, Russian, cyrillic);
  table_.Set(0, Ukrainian, cyrillic);
  // Row 72 is the report file's heading. English puts the quoted title first, after a leading
  // space, and the words "Report file" last.
  table_.Set(72, English, QStringLiteral(" \"") + english + QStringLiteral("\" Report file"));
  // Russian and Ukrainian turn the order round: their word for the report file comes first,
  // followed by the quoted Cyrillic title.
  table_.Set(72, Russian, QStringLiteral("Файл отчёта \"") + cyrillic + QStringLiteral("\""));
  table_.Set(72, Ukrainian, QStringLiteral("Файл звіту \"") + cyrillic + QStringLiteral("\""));
}

}  // namespace scanner

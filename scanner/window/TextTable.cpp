#include "scanner/window/TextTable.h"

namespace {
// English rows 1..100; rows 0 and 72 are built from the version.
const char* const kEnglish[] = {
    nullptr, "File", "Test", "Language", "Help", "Save options as default", "Load options...",
    "Save options as...", "Exit", "Start test", "Stop", "Add folder", "Delete folder", "English",
    "Russian", "Ukrainian", "Contents", "VYR-center on the Web", "About", "Pause",
    "Test objects", "Options", "Reports", "Tools", "Objects for test", "Files", "Archives",
    "Sectors", "Memory", "File types", "Programs", "Extended", "All files", "User defined",
    "Action", "Report only", "Disinfect dialog", "Disinfect all infected", "Delete all infected",
    "Disinfect all and delete uncurable", "Heuristics", "Heuristic analyser", "Redundant scan",
    "COM EXE heuristic", "MACRO heuristic", "VBS BAT heuristic", "Sound effects",
    "Disk revisor", "Report file", "Append file", "Objects tested", "Sectors:", "Files:",
    "Folders:", "Archives:", "Scan time:", "Found", "Viruses:", "Virus bodies:", "Suspicious:",
    "Disinfected:", "Deleted:", "Task manager", "Update via the internet", "Process info",
    "Files", "Count Threads", "Priority", "Type", "Files", "Status", "Action", nullptr,
    "Created", "libraries loaded", "viruses known", "", "Cured", "Deleted", "infected: ",
    "suspicious: ", "Infected by", "Cure", "Delete", "Skip", "Cure All", "Delete All",
    "Skip all", "Files tested    : ", "Infected files  : ", "Suspected files : ",
    "Cured files     : ", "Deleted files   : ", "Scan time : ", "", "Terminate process",
    "Refresh", "Start", "", "Reboot PC ?", "Do you want stop scaning ?"};
static_assert(sizeof(kEnglish) / sizeof(kEnglish[0]) == 101);

struct Translated {
  int row;
  const char* russian;
  const char* ukrainian;
};

// Rows 0 and 72 are built from the version.
const Translated kTranslated[] = {
    {9, "Начать поиск", "Почати пошук"},
    {17, "ВЫР-центр в Интернете", "ВЫР-центр у Інтернеті"},
    {19, "Пауза", "Призупинити"},
    {36, "Диалог лечения", "Діалог лікування"},
    {73, "Создан", "Створено"},
    {74, "библиотек загружено", "бібліотек завантажено"},
    {75, "вирусов известно", "вірусів відомо"},
    {81, "Инфицированн", "Інфековано"},
    {88, "Протестированно файлов : ", "Протестовано файлів : "},
    {89, "Зараженных файлов      : ", "Інфіковані файли    : "},
    {90, "Подозрительных файлов  : ", "Підозрілі файли     : "},
    {91, "Вылеченных файлов      : ", "Вилікувано файлів   : "},
    {92, "Удалённых файлов       : ", "Видалено файлів     : "},
    {93, "Время сканирования : ", "Час тестування : "},
    {99, "Перезагрузить компьютер (рекомендуется для корректного лечения)?",
     "Перезавантажити компьютер (рекомендовано для коректного лікування)?"},
    {100, "Завершить тестирование ?", "Закінчити тестування ?"},
};
}  // namespace

TextTable::TextTable() { FillTextTable(); }

void TextTable::FillTextTable() {
  const QString version = QString::fromLatin1(kScannerVersion);
  auto& en = rows_[Languages::English - 1];
  for (int row = 1; row <= 100; ++row)
    if (kEnglish[row]) en[row] = QString::fromUtf8(kEnglish[row]);
  en[0] = QStringLiteral("VYR v") + version + QStringLiteral(" for Win32");
  en[72] = QStringLiteral(" \"") + en[0] + QStringLiteral("\" Report file");

  auto& ru = rows_[Languages::Russian - 1];
  auto& uk = rows_[Languages::Ukrainian - 1];
  for (const Translated& t : kTranslated) {
    ru[t.row] = QString::fromUtf8(t.russian);
    uk[t.row] = QString::fromUtf8(t.ukrainian);
  }
  ru[0] = QStringLiteral("ВЫР v") + version + QStringLiteral(" для Win32");
  uk[0] = ru[0];
  ru[72] = QStringLiteral("Файл отчёта \"") + ru[0] + QStringLiteral("\"");
  uk[72] = QStringLiteral("Файл звіту \"") + uk[0] + QStringLiteral("\"");
}

QString TextTable::Text(int row, LanguageId language) const {
  if (row < 0 || row >= kRows || language < 1 || language > 3) return {};
  return rows_[language - 1][row];
}

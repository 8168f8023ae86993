#include "scanner/window/MessageTexts.h"

namespace {

struct Texts {
  const char* english;
  const char* russian;
  const char* ukrainian;
};

Texts TextsOf(MessageText message) {
  switch (message) {
    case MessageText::ProcessEnded:
      return {"The process %1 (id %2) has ended; the list is refreshed.",
              "Процесс %1 (id %2) уже завершён; список обновлён.",
              "Процес %1 (id %2) вже завершено; список оновлено."};
    case MessageText::ProcessNotTerminated:
      return {"The process %1 (id %2) cannot be terminated: it is not yours to end, or it has "
              "just ended.",
              "Процесс %1 (id %2) не удаётся завершить: нет прав на его завершение, или он "
              "только что завершился.",
              "Процес %1 (id %2) не вдається завершити: немає прав на його завершення, або він "
              "щойно завершився."};
    case MessageText::HelpNotShown:
      return {"The help file cannot be shown: no program to open it was found.\n\n%1",
              "Не удаётся показать файл справки: не найдена программа для его просмотра.\n\n%1",
              "Не вдається показати файл довідки: не знайдено програми для його перегляду.\n\n%1"};
  }
  return {"", "", ""};
}

}  // namespace

QString Message(MessageText message, LanguageId language) {
  const Texts texts = TextsOf(message);
  switch (language) {
    case Languages::Russian: return QString::fromUtf8(texts.russian);
    case Languages::Ukrainian: return QString::fromUtf8(texts.ukrainian);
    default: return QString::fromUtf8(texts.english);
  }
}

#include "scanner/window/MessageTexts.h"

namespace scanner {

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

}  // namespace scanner

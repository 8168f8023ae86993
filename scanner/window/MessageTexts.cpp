/*
 * Gives each MessageText its three fixed translations and picks the one for a language. TextsOf
 * maps a message to a triple of UTF-8 literals, and Message decodes the chosen one; the %1 and %2
 * placeholders are left for the caller to fill.
 */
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
    case MessageText::FileChangedNotDeleted:
      return {"The file was not deleted: it changed since it was scanned, or its folder is no "
              "longer the one that was scanned. Scan it again.",
              "Файл не удалён: он изменился после проверки, или его папка уже не та, что "
              "проверялась. Проверьте его снова.",
              "Файл не видалено: він змінився після перевірки, або його тека вже не та, що "
              "перевірялася. Перевірте його знову."};
  }
  // Reached only for a value outside the enum; every language then gets an empty text.
  return {"", "", ""};
}

}  // namespace

QString Message(MessageText message, LanguageId language) {
  const Texts texts = TextsOf(message);
  switch (language) {
    // The literals are UTF-8 bytes, so each branch decodes with fromUtf8 rather than the local
    // 8-bit codec.
    case Languages::Russian: return QString::fromUtf8(texts.russian);
    case Languages::Ukrainian: return QString::fromUtf8(texts.ukrainian);
    // English is also the fallback for any id not matched above.
    default: return QString::fromUtf8(texts.english);
  }
}

}  // namespace scanner

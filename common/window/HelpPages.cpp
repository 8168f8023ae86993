/*
 * Picks a program's help file by language and opens it with the desktop viewer. When nothing opens
 * it, an error box with a translated message is shown instead.
 */
#include "common/window/HelpPages.h"

#include <QFile>
#include <QUrl>

#include "platform/ProgramFolder.h"
#include "platform/Prompts.h"
#include "platform/ShellOpen.h"

namespace windowkit {
namespace {

// %1 is the help file.
QString HelpNotShown(LanguageId language) {
  switch (language) {
    case Languages::Russian:
      return QStringLiteral(
          "Не удаётся показать файл справки: не найдена программа для его просмотра.\n\n%1");
    case Languages::Ukrainian:
      return QStringLiteral(
          "Не вдається показати файл довідки: не знайдено програми для його перегляду.\n\n%1");
    default:
      return QStringLiteral(
          "The help file cannot be shown: no program to open it was found.\n\n%1");
  }
}

}  // namespace

// The member path is resolved inside `folder`; any language outside 1..3 falls to the English
// page.
QByteArray HelpPages::File(const ProgramFolder& folder, LanguageId language) const {
  switch (language) {
    case Languages::Russian: return folder.File(russian);
    case Languages::Ukrainian: return folder.File(ukrainian);
    default: return folder.File(english);
  }
}

void ShowHelp(const QByteArray& file, LanguageId language, ShellOpen& shell, Prompts& prompts,
              const QString& title) {
  // decodeName turns the local 8-bit path into a QString, used for both the URL and the error
  // text.
  const QString name = QFile::decodeName(file);
  // Only a false answer from OpenUrl brings up the box. The caller gives the title; the message is
  // in `language`, or English for a language outside 1..3.
  if (!shell.OpenUrl(QUrl::fromLocalFile(name)))
    prompts.ShowError(title, HelpNotShown(language).arg(name));
}

}  // namespace windowkit

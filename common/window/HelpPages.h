#pragma once

#include <QByteArray>
#include <QString>

#include "common/LanguageId.h"

class ProgramFolder;
class Prompts;
class ShellOpen;

namespace windowkit {

// A program's help page in each language, as a path inside the program folder.
struct HelpPages {
  const char* english;
  const char* russian;
  const char* ukrainian;

  // The page of `language` in `folder`; English for a language outside 1..3.
  QByteArray File(const ProgramFolder& folder, LanguageId language) const;
};

// Opens the help page `file` with the desktop's viewer. Where no program shows it the desktop
// says nothing the user would see, so an error box titled `title` names the file, in `language`.
void ShowHelp(const QByteArray& file, LanguageId language, ShellOpen& shell, Prompts& prompts,
              const QString& title);

}  // namespace windowkit

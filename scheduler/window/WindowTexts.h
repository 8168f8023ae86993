#pragma once

#include <QByteArray>

#include "common/LanguageId.h"

class ProgramFolder;
namespace Ui {
class TMainForm;
}

namespace sched {
class TextTable;

// Puts a language's texts on the scheduler window: menus, tabs, labels, lists, grid headers and
// button hints. The caption, the tray menu's "Options" entry and the About box stay as laid out.
class WindowTexts {
 public:
  WindowTexts(Ui::TMainForm& ui, const TextTable& texts) : ui_(ui), texts_(texts) {}

  // Captions too long for their controls are drawn narrower, then smaller (FitFont). Refilled
  // lists select their first entry; no change event runs and the recurrence panels
  // stay as they are.
  void ApplyTexts(LanguageId language) const;
  // The grid's headers of columns 0 to 6.
  void ApplyGridHeaders(LanguageId language) const;
  // Checks the Language entry of `language` and unchecks the other two.
  void CheckLanguageItem(LanguageId language) const;

  // The help page of `language` in the program folder (English for an unknown language).
  static QByteArray HelpFile(const ProgramFolder& folder, LanguageId language);

 private:
  Ui::TMainForm& ui_;
  const TextTable& texts_;
};
}  // namespace sched

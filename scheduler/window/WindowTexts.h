#pragma once

#include "common/LanguageId.h"
#include "common/window/LanguageMenu.h"

namespace sched {

namespace Ui {
class TMainForm;
}
class TextTable;

// Puts a language's texts on the scheduler window: menus, tabs, labels, lists, grid headers and
// button hints. The caption, the tray menu's "Options" entry and the About box stay as laid out.
class WindowTexts {
 public:
  WindowTexts(Ui::TMainForm& ui, const TextTable& texts);

  // Captions too long for their controls are drawn narrower, then smaller (FitFont). Refilled
  // lists select their first entry; no change event runs and the recurrence panels
  // stay as they are.
  void ApplyTexts(LanguageId language) const;
  // The grid's headers of columns 0 to 6.
  void ApplyGridHeaders(LanguageId language) const;
  // The Language menu's entries, which carry the mark of the language in force.
  const windowkit::LanguageMenu& LanguageEntries() const { return languages_; }

 private:
  Ui::TMainForm& ui_;
  const TextTable& texts_;
  windowkit::LanguageMenu languages_;
};

}  // namespace sched

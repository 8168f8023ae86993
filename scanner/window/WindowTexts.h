#pragma once

#include <QByteArray>

#include "common/LanguageId.h"
#include "common/window/LanguageMenu.h"
#include "scanner/window/GroupFit.h"

class ProgramFolder;

namespace scanner {

class TextTable;
namespace Ui {
class TMainForm;
}

// Puts the interface texts of a language on the main window's controls, fitted into their
// groups. The window caption, the proxy captions and the report-name edit stay as laid out in
// every language. Built on the designed layout, before the window is first resized.
class WindowTexts {
 public:
  WindowTexts(Ui::TMainForm& ui, const TextTable& texts);

  // The rows of `language` on menus, tabs, groups, boxes, radio items, labels, grid headers,
  // button hints and the process grid's menu. A language outside 1..3 has no rows and
  // leaves every caption as it is.
  void ApplyTexts(LanguageId language) const;
  // Fits the texts of the Options and Reports tabs to their groups' present widths.
  void FitTexts() const { fit_.Fit(); }
  // Checks the Language item of `language` and unchecks the other two.
  void CheckLanguageItem(LanguageId language) const { languages_.Check(language); }
  // The Language items themselves, for their handlers.
  const windowkit::LanguageMenu& LanguageItems() const { return languages_; }

  // The help page of `language` in the program folder (English for an unknown language).
  static QByteArray HelpFile(const ProgramFolder& folder, LanguageId language);

 private:
  Ui::TMainForm& ui_;
  const TextTable& texts_;
  GroupFit fit_;
  windowkit::LanguageMenu languages_;
};

}  // namespace scanner

#pragma once

#include <array>
#include <functional>

#include "common/LanguageId.h"

class QAction;
class QObject;

namespace windowkit {

// The Language menu's three checkable entries: English, Russian, Ukrainian.
class LanguageMenu {
 public:
  LanguageMenu(QAction* english, QAction* russian, QAction* ukrainian);

  // Checks the entry of `language` and unchecks the other two; a language outside 1..3 leaves
  // none checked.
  void Check(LanguageId language) const;
  // Each entry the user triggers calls `choose` with its language, under the handler guard, for
  // as long as `context` lives.
  void OnChoice(QObject* context, std::function<void(LanguageId)> choose) const;
  // For a menu on which choosing the checked entry again does nothing: false for that entry,
  // whose mark is put back (a checkable entry turns its own mark before its handler runs).
  bool IsNewChoice(LanguageId language) const;

 private:
  QAction* Entry(LanguageId language) const;

  std::array<QAction*, 3> entries_;
};

}  // namespace windowkit

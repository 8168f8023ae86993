/*
 * Maps the three language numbers onto the menu's three checkable actions. It sets their checks,
 * connects their triggers to a callback and detects a re-chosen entry. Any other number maps to
 * the English entry.
 */
#include "common/window/LanguageMenu.h"

#include <QAction>

#include "platform/HandlerGuard.h"

namespace windowkit {

LanguageMenu::LanguageMenu(QAction* english, QAction* russian, QAction* ukrainian)
    : entries_{english, russian, ukrainian} {}

void LanguageMenu::Check(LanguageId language) const {
  for (LanguageId entry : {Languages::English, Languages::Russian, Languages::Ukrainian})
    Entry(entry)->setChecked(entry == language);
}

void LanguageMenu::OnChoice(QObject* context, std::function<void(LanguageId)> choose) const {
  for (LanguageId language : {Languages::English, Languages::Russian, Languages::Ukrainian})
    QObject::connect(Entry(language), &QAction::triggered, context,
                     Guarded([choose, language] { choose(language); }));
}

bool LanguageMenu::IsNewChoice(LanguageId language) const {
  QAction* entry = Entry(language);
  // Triggering a checkable action toggles its check. Still checked means it was unchecked before,
  // so this is a new choice. Unchecked means the user clicked the checked entry again.
  if (entry->isChecked()) return true;
  entry->setChecked(true);
  return false;
}

QAction* LanguageMenu::Entry(LanguageId language) const {
  // The menus have always taken a language they do not know for English.
  switch (language) {
    case Languages::Russian: return entries_[1];
    case Languages::Ukrainian: return entries_[2];
    default: return entries_[0];
  }
}

}  // namespace windowkit

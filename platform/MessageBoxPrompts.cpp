/*
 * Maps the prompt buttons and icons onto Qt's standard ones, shows a modal message box, and maps
 * the pressed button back to the caller's answer.
 */
#include "platform/MessageBoxPrompts.h"

#include <QMessageBox>

namespace {
QMessageBox::StandardButton ToStandard(Prompts::Button b) {
  switch (b) {
    case Prompts::Button::Ok: return QMessageBox::Ok;
    case Prompts::Button::Cancel: return QMessageBox::Cancel;
    case Prompts::Button::Yes: return QMessageBox::Yes;
    case Prompts::Button::No: return QMessageBox::No;
  }
  // Reached only for a value outside the enumeration; every named button returns inside the
  // switch.
  return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(Prompts::Icon icon) {
  switch (icon) {
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Warning: return QMessageBox::Warning;
    case Prompts::Icon::Error: return QMessageBox::Critical;
    case Prompts::Icon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

Prompts::Button MessageBoxPrompts::Ask(Icon icon, const QString& title, const QString& text,
                                       const QList<Button>& buttons) {
  QMessageBox box(ToIcon(icon), title, text, QMessageBox::NoButton, parent_);
  for (Button b : buttons) box.addButton(ToStandard(b));
  // The first listed button is the default, so Enter picks it.
  if (!buttons.isEmpty()) box.setDefaultButton(ToStandard(buttons.first()));
  // exec returns the StandardButton value of the pressed button, which is matched against each
  // listed one.
  const int result = box.exec();
  for (Button b : buttons)
    if (result == ToStandard(b)) return b;
  // Closed by the title bar: the last button (No, Cancel or OK) is the safe answer.
  return buttons.isEmpty() ? Button::Ok : buttons.last();
}

#include "scanner/window/FocusedShortcut.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

namespace scanner {

FocusedShortcut::FocusedShortcut(QWidget* widget, QAction* action)
    : QObject(widget), action_(action) {
  widget->installEventFilter(this);
}

bool FocusedShortcut::Matches(QEvent* event) const {
  const auto* key = static_cast<QKeyEvent*>(event);
  return action_->isEnabled() && !action_->shortcut().isEmpty() &&
         QKeySequence(key->keyCombination()) == action_->shortcut();
}

bool FocusedShortcut::eventFilter(QObject* watched, QEvent* event) {
  // Taking the override keeps the keys from the shortcut map: they arrive here as a key press.
  if (event->type() == QEvent::ShortcutOverride && Matches(event)) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress && Matches(event)) {
    action_->trigger();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace scanner

#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace scanner {

// Gives a widget's own action the keys it shares with a window-wide shortcut while that widget
// has the focus; elsewhere the window-wide shortcut keeps them. Qt alone would find the keys
// ambiguous and run neither.
class FocusedShortcut : public QObject {
  Q_OBJECT
 public:
  // `action` carries the keys; both objects outlive this one (it is a child of `widget`).
  FocusedShortcut(QWidget* widget, QAction* action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Matches(QEvent* event) const;

  QAction* action_;
};

}  // namespace scanner

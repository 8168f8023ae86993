#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace windowkit {

// Keeps a window centred on the screen of its owner (its own screen without one): placed when
// it is shown, and placed again once the window manager's frame turns out other than the one it
// was centred with. That frame is known only once the manager has framed the window, and a
// manager that keeps the inside where it was asked sends no move: the window is framed by the
// time it is activated.
class ScreenCentring : public QObject {
 public:
  // Watches `window` for as long as both live.
  explicit ScreenCentring(QWidget& window);

  // The outer top-left corner that centres a window of this inside size in `area`.
  static QPoint CentredCorner(const QSize& inner, const QMargins& frame, const QRect& area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Centre();
  void CentreOnNewFrame();

  QWidget& window_;
  QMargins centredFrame_;
};

}  // namespace windowkit

#include "common/window/ScreenCentring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace windowkit {

ScreenCentring::ScreenCentring(QWidget& window) : QObject(&window), window_(window) {
  window.installEventFilter(this);
}

QPoint ScreenCentring::CentredCorner(const QSize& inner, const QMargins& frame, const QRect& area) {
  const QSize outer = inner.grownBy(frame);
  return {area.x() + (area.width() - outer.width()) / 2,
          area.y() + (area.height() - outer.height()) / 2};
}

bool ScreenCentring::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    switch (event->type()) {
      case QEvent::Show: Centre(); break;
      case QEvent::Move:
      case QEvent::ActivationChange: CentreOnNewFrame(); break;
      default: break;
    }
  }
  return false;
}

QMargins ScreenCentring::Frame() const {
  return window_.windowHandle() ? window_.windowHandle()->frameMargins() : QMargins();
}

void ScreenCentring::CentreOnNewFrame() {
  if (window_.windowHandle() && Frame() != centredFrame_) Centre();
}

void ScreenCentring::Centre() {
  const QMargins frame = Frame();
  const QWidget* owner = window_.parentWidget() ? window_.parentWidget()->window() : &window_;
  const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  centredFrame_ = frame;
  const QPoint corner = CentredCorner(window_.size(), frame, screen->availableGeometry());
  if (frame.isNull())
    window_.move(corner);  // not framed yet: the window manager puts the frame's corner there
  else  // framed: the inside, placed as such (move() would convert with a frame Qt may not know)
    window_.setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window_.size()));
}

}  // namespace windowkit

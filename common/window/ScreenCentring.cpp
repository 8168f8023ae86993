/*
 * Filters its window's events to keep it centred on the owner's screen. On Show it centres the
 * window and records the frame it used. On a Move or an activation change it centres again only if
 * the frame has changed, which covers a frame that arrives after the first placement.
 */
#include "common/window/ScreenCentring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "common/window/FramedPlacement.h"

namespace windowkit {

ScreenCentring::ScreenCentring(QWidget& window) : QObject(&window), window_(window) {
  window.installEventFilter(this);
}

QPoint ScreenCentring::CentredCorner(const QSize& inner, const QMargins& frame, const QRect& area) {
  const QSize outer = inner.grownBy(frame);
  // Example: area (0, 0, 1920x1040) with inside 400x300 and frame 4, 30, 4, 4 gives outer 408x334
  // and corner (756, 353).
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

void ScreenCentring::CentreOnNewFrame() {
  // Without a native window there is no frame to compare, so nothing happens.
  if (window_.windowHandle() && FrameOf(window_) != centredFrame_) Centre();
}

void ScreenCentring::Centre() {
  const QMargins frame = FrameOf(window_);
  const QWidget* owner = window_.parentWidget() ? window_.parentWidget()->window() : &window_;
  const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  // With no screen at all, the window stays where it is and the recorded frame is unchanged.
  if (!screen) return;
  // Recorded before placing, so the Move that the placement itself causes finds the same frame and
  // does not centre again.
  centredFrame_ = frame;
  PlaceInside(window_, CentredCorner(window_.size(), frame, screen->availableGeometry()),
              window_.size(), frame);
}

}  // namespace windowkit

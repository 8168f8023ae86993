/*
 * Reads a top-level window's frame margins and places the window so that its outer corner lands on
 * a given point.
 */
#include "common/window/FramedPlacement.h"

#include <QRect>
#include <QWidget>
#include <QWindow>

namespace windowkit {

QMargins FrameOf(const QWidget& window) {
  return window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
}

void PlaceInside(QWidget& window, const QPoint& outerCorner, const QSize& inner,
                 const QMargins& frame) {
  if (frame.isNull()) {
    window.resize(inner);
    window.move(outerCorner);
    return;
  }
  // For example, frame left 4 and top 30 with outer corner (100, 50) puts the inside at (104, 80).
  window.setGeometry(QRect(outerCorner + QPoint(frame.left(), frame.top()), inner));
}

}  // namespace windowkit

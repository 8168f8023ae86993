#include "scanner/window/WindowPlacement.h"

#include <algorithm>

namespace scanner {

namespace WindowPlacement {
namespace {
// One axis: the length within [minimum, room] (the minimum wins on a tiny screen), the start moved
// in so that the window ends inside the room where it can.
void FitAxis(int& start, int& length, int minimum, int roomStart, int room) {
  length = std::max(std::min(length, room), minimum);
  start = std::max(std::min(start, roomStart + room - length), roomStart);
}
}  // namespace

QRect OuterToShow(const std::optional<QRect>& saved, const QRect& available) {
  const QRect wanted = saved && saved->width() > 0 && saved->height() > 0 ? *saved : kFirstStart;
  int x = wanted.x(), y = wanted.y();
  int width = std::max(wanted.width(), kMinimumOuter.width());
  int height = std::max(wanted.height(), kMinimumOuter.height());
  if (!available.isNull() && available.isValid()) {
    FitAxis(x, width, kMinimumOuter.width(), available.x(), available.width());
    FitAxis(y, height, kMinimumOuter.height(), available.y(), available.height());
  }
  return {x, y, width, height};
}

QRect Outer(const QRect& inner, const QMargins& frame) { return inner.marginsAdded(frame); }

QSize InnerSize(const QSize& outer, const QMargins& frame) {
  return outer.shrunkBy(frame).expandedTo(QSize(1, 1));
}

QSize MinimumInner(const QMargins& frame) { return InnerSize(kMinimumOuter, frame); }
}  // namespace WindowPlacement

}  // namespace scanner

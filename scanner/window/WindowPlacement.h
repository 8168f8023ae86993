#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace scanner {

// Where a top-level window goes, worked out on its outer rectangle (frame included), which is
// what the design gives and the settings keep, while Qt sizes the inside of the window. The
// frame is whatever the window manager adds: nothing until it has framed the window.
namespace WindowPlacement {
// The main window's outer rectangle at the first start, and its smallest outer size.
inline constexpr QRect kFirstStart{451, 266, 425, 430};
inline constexpr QSize kMinimumOuter{423, 425};

// The outer rectangle to show: the saved one, else the first-start one; never below the minimum,
// and moved (made smaller first, down to the minimum, when it is larger) into `available`, so a
// place saved on a screen that has gone or grown smaller comes back into view. A null `available`
// leaves the place as it is.
QRect OuterToShow(const std::optional<QRect>& saved, const QRect& available);

QRect Outer(const QRect& inner, const QMargins& frame);
QSize InnerSize(const QSize& outer, const QMargins& frame);
QSize MinimumInner(const QMargins& frame);
}  // namespace WindowPlacement

}  // namespace scanner

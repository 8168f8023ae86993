#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

class QWidget;

namespace windowkit {

// The window manager's frame around a top-level window; none until the manager has framed it.
QMargins FrameOf(const QWidget& window);

// Puts a top-level window with this inside size so that its outer corner, frame included, is at
// `outerCorner`. Not framed yet, the window manager puts the frame's corner where move() asks;
// framed, the inside is placed as such (move() would convert with a frame Qt may not know yet).
void PlaceInside(QWidget& window, const QPoint& outerCorner, const QSize& inner,
                 const QMargins& frame);

}  // namespace windowkit

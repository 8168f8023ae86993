/*
 * Draws the main window's button icons with QPainter through DrawnIcon, and the application's
 * shield icon at three pixmap sizes. Each glyph is a fixed set of shapes in one coordinate space.
 */
#include "scanner/window/ButtonGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/DrawnIcon.h"
#include "scanner/window/NodeGlyphs.h"

namespace scanner {

QIcon ButtonGlyphs::Start() {
  // A green ring with a diagonal handle from its lower right, then a lighter filled disc inside
  // the ring.
  return DrawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(30, 110, 40), 5));
    p.drawEllipse(QRectF(6, 6, 26, 26));
    p.drawLine(QPointF(29, 29), QPointF(42, 42));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 180, 90));
    p.drawEllipse(QRectF(11, 11, 16, 16));
  });
}

QIcon ButtonGlyphs::Stop() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 40, 40));
    p.drawRoundedRect(QRectF(10, 10, 28, 28), 4, 4);
  });
}

// Two rounded bars side by side, with a 6-unit gap between x 21 and x 27.
QIcon ButtonGlyphs::Pause() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 80, 170));
    p.drawRoundedRect(QRectF(12, 10, 9, 28), 2, 2);
    p.drawRoundedRect(QRectF(27, 10, 9, 28), 2, 2);
  });
}

QIcon ButtonGlyphs::AddFolder() {
  return DrawnIcon([](QPainter& p) {
    // save and restore keep the folder's shift and 2.6 scale from reaching the plus sign drawn
    // after it; the folder glyph's coordinates are multiplied by 2.6 and moved by (1, 6).
    p.save();
    p.translate(1, 6);
    p.scale(2.6, 2.6);
    NodeGlyphs::DrawImage(p, NodeGlyphs::kFolder);
    p.restore();
    p.setPen(QPen(QColor(30, 110, 40), 5));
    // A plus sign at the top right, centred on (36, 13), each arm 9 units long.
    p.drawLine(QPointF(36, 4), QPointF(36, 22));
    p.drawLine(QPointF(27, 13), QPointF(45, 13));
  });
}

QIcon ButtonGlyphs::Application() {
  QIcon icon;
  // Each size gets its own pixmap, so QIcon can pick the nearest one rather than scale a single
  // bitmap.
  for (const int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shield is drawn once in 48-unit coordinates: at 16 px the factor is 1/3, so the tip at y
    // 45 lands at y 15.
    p.scale(size / 48.0, size / 48.0);
    QPainterPath shield;
    shield.moveTo(24, 3);
    shield.lineTo(42, 10);
    shield.cubicTo(42, 28, 34, 39, 24, 45);
    shield.cubicTo(14, 39, 6, 28, 6, 10);
    shield.closeSubpath();
    p.setPen(QPen(QColor(20, 70, 30), 2.5));
    p.setBrush(QColor(60, 160, 80));
    p.drawPath(shield);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(15, 24), QPointF(22, 31), QPointF(34, 16)}));
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace scanner

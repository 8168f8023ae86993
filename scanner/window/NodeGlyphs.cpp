/*
 * Paints the objects tree's small pictures with QPainter instead of loading image files. DrawImage
 * draws one glyph in a 16 x 16 box at the painter's origin, and NodeIcon builds a 32 x 16 node
 * picture by drawing the tick in the left half and then, after shifting the origin, the node's
 * glyph in the right half.
 */
#include "scanner/window/NodeGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace scanner {

void NodeGlyphs::DrawImage(QPainter& p, int image) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (image) {
    case NodeGlyphs::kRemovable:
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(QColor(90, 130, 200));
      // Coordinates ending in .5 put 1-pixel antialiased outlines on pixel centres, so they stay
      // sharp.
      p.drawRoundedRect(QRectF(3.5, 5.5, 10, 9), 1.5, 1.5);
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(5.5, 1.5, 6, 4));
      break;
    case NodeGlyphs::kHardDisk:
    // The network drive reuses the hard disk body and adds a cable below it.
    case NodeGlyphs::kNetwork:
      p.setPen(QPen(QColor(70, 70, 70), 1));
      p.setBrush(QColor(190, 190, 190));
      p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 190, 60));
      p.drawEllipse(QRectF(11, 7, 2, 2));
      if (image == NodeGlyphs::kNetwork) {
        p.setPen(QPen(QColor(40, 80, 170), 1.5));
        p.drawLine(QPointF(8, 11.5), QPointF(8, 15));
        p.drawLine(QPointF(3, 15), QPointF(13, 15));
      }
      break;
    case NodeGlyphs::kCdRom:
      p.setPen(QPen(QColor(90, 90, 90), 1));
      p.setBrush(QColor(215, 220, 235));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6, 6, 4, 4));
      break;
    case NodeGlyphs::kFolder: {
      p.setPen(QPen(QColor(150, 110, 20), 1));
      p.setBrush(QColor(240, 200, 90));
      QPainterPath folder;
      folder.moveTo(1.5, 3.5);
      folder.lineTo(6.5, 3.5);
      folder.lineTo(8, 5.5);
      folder.lineTo(14.5, 5.5);
      folder.lineTo(14.5, 13.5);
      folder.lineTo(1.5, 13.5);
      folder.closeSubpath();
      p.drawPath(folder);
      break;
    }
    case NodeGlyphs::kTick:
      p.setPen(QPen(QColor(20, 140, 40), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
      break;
  }
}

QIcon NodeGlyphs::NodeIcon(int icon, bool ticked) {
  QPixmap pixmap(32, 16);
  // When the node is unticked, the left half stays transparent, so icons line up whether or not a
  // node is ticked.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  if (ticked) DrawImage(p, kTick);
  p.translate(16, 0);
  DrawImage(p, icon);
  p.end();
  return QIcon(pixmap);
}

}  // namespace scanner

/*
 * Paints the caller's drawing twice at 48 x 48: plain for the Normal mode, greyed for the Disabled
 * mode.
 */
#include "platform/DrawnIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon DrawnIcon(const std::function<void(QPainter&)>& paint) {
  constexpr int kSize = 48;
  QIcon icon;
  for (const bool enabled : {true, false}) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    if (!enabled) {
      // SourceIn keeps each pixel's alpha but takes the grey, so only the drawn shape turns grey.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(pixmap.rect(), QColor(160, 160, 160));
    }
    p.end();
    icon.addPixmap(pixmap, enabled ? QIcon::Normal : QIcon::Disabled);
  }
  return icon;
}

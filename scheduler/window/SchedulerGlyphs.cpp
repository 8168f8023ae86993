/*
 * Draws each of the scheduler's icons with QPainter calls inside a DrawnIcon callback, so the
 * program ships no image files. Two shared helpers draw the clock face and the hands. The three
 * state icons reuse them and differ only in colour, while the Stopped icon replaces the hands with
 * a bar. The button icons draw their own shapes. Every shape uses the same coordinate space, with
 * the clock face centred at (24, 24).
 */
#include "scheduler/window/SchedulerGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/DrawnIcon.h"

namespace sched {

namespace {

// The face spans 5 to 43 on both axes, so its centre is (24, 24) and its radius 19. The rim colour
// is the only thing that varies between the state icons.
void ClockFace(QPainter& p, const QColor& rim) {
  p.setPen(QPen(rim, 4));
  p.setBrush(QColor(250, 250, 240));
  p.drawEllipse(QRectF(5, 5, 38, 38));
  p.setPen(QPen(QColor(60, 60, 60), 2));
  // Twelve hour marks, 30° apart, each running from radius 12 to radius 15, inside the rim.
  for (int i = 0; i < 12; ++i) {
    // save/restore makes each pass start from the unrotated frame. Without it, the translations
    // and rotations would pile up and the marks would leave the face.
    p.save();
    p.translate(24, 24);
    p.rotate(i * 30.0);
    p.drawLine(QPointF(0, -15), QPointF(0, -12));
    p.restore();
  }
}

// Both hands start at the centre. One is 12 long and points straight up; the other points toward
// (33, 28), about 9.8 long.
void Hands(QPainter& p, const QColor& color) {
  p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 24), QPointF(24, 12));
  p.drawLine(QPointF(24, 24), QPointF(33, 28));
}
}  // namespace

QIcon SchedulerGlyphs::Application() {
  return DrawnIcon([](QPainter& p) {
    ClockFace(p, QColor(40, 80, 160));
    Hands(p, QColor(30, 30, 30));
  });
}

// The same picture as Application, but the rim and the hands share one green.
QIcon SchedulerGlyphs::Running() {
  return DrawnIcon([](QPainter& p) {
    ClockFace(p, QColor(30, 140, 50));
    Hands(p, QColor(30, 140, 50));
  });
}

// Draws no hands. A red bar 24 wide and 8 high sits across the face, centred on (24, 24) like the
// face itself.
QIcon SchedulerGlyphs::Stopped() {
  return DrawnIcon([](QPainter& p) {
    ClockFace(p, QColor(190, 40, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 40, 40));
    p.drawRoundedRect(QRectF(12, 20, 24, 8), 2, 2);
  });
}

QIcon SchedulerGlyphs::RunTask() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 60));
    QPainterPath triangle;
    // The corners at (14, 8), (40, 24) and (14, 40) form a triangle pointing right, with its tip
    // on the centre line.
    triangle.moveTo(14, 8);
    triangle.lineTo(40, 24);
    triangle.lineTo(14, 40);
    triangle.closeSubpath();
    p.drawPath(triangle);
  });
}

QIcon SchedulerGlyphs::StopTask() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 40, 40));
    p.drawRoundedRect(QRectF(10, 10, 28, 28), 4, 4);
  });
}

// Draws a sheet, a pencil laid diagonally across it, and a short dark line for the pencil's point
// at the sheet's lower edge.
QIcon SchedulerGlyphs::EditTask() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 6, 26, 34));
    p.setPen(QPen(QColor(200, 140, 30), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 36), QPointF(40, 14));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(QPointF(16, 42), QPointF(20, 36));
  });
}

QIcon SchedulerGlyphs::NewTask() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 6, 26, 34));
    // The cross is centred at (34, 34), so it overhangs the sheet's lower right corner.
    p.setPen(QPen(QColor(40, 150, 60), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(34, 26), QPointF(34, 42));
    p.drawLine(QPointF(26, 34), QPointF(42, 34));
  });
}

QIcon SchedulerGlyphs::DeleteTask() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(190, 40, 40), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(36, 36));
    p.drawLine(QPointF(36, 12), QPointF(12, 36));
  });
}

QIcon SchedulerGlyphs::Help() {
  return DrawnIcon([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QRectF(6, 6, 36, 36));
    QFont font = p.font();
    // A 26-pixel glyph fits inside the 36-pixel circle, and AlignCenter centres it there.
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(6, 6, 36, 36), Qt::AlignCenter, QStringLiteral("?"));
  });
}

QIcon SchedulerGlyphs::Ok() {
  return DrawnIcon([](QPainter& p) {
    // The round join keeps the bend of the tick from ending in a sharp corner at this width.
    p.setPen(QPen(QColor(40, 150, 60), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(10, 26);
    tick.lineTo(20, 36);
    tick.lineTo(38, 12);
    p.drawPath(tick);
  });
}

}  // namespace sched

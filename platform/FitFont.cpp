#include "platform/FitFont.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <algorithm>

namespace FitFont {
namespace {

constexpr int kNarrowestStretch = 80;
constexpr char kDesignedFont[] = "vyrDesignedFont";

// The font the control had before any fitting: its own designed font, or none (inherited).
void RestoreDesignedFont(QWidget& control) {
  QVariant designed = control.property(kDesignedFont);
  if (!designed.isValid()) {
    designed = control.testAttribute(Qt::WA_SetFont) ? QVariant(control.font()) : QVariant(false);
    control.setProperty(kDesignedFont, designed);
  }
  control.setFont(designed.typeId() == QMetaType::QFont ? designed.value<QFont>() : QFont());
}

bool Fittable(const QWidget& w) {
  if (const auto* label = qobject_cast<const QLabel*>(&w))
    return !label->wordWrap() && !label->text().isEmpty();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
    return !button->text().isEmpty();
  return false;
}

QString Shown(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

}  // namespace

int NeededWidth(const QWidget& control) {
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    // The style's sizing rounds a short caption up to a minimum width; only the caption's
    // room counts.
    const QStyle* style = button->style();
    int needed = button->fontMetrics().horizontalAdvance(Shown(button->text())) +
                 style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    return needed;
  }
  if (const auto* box = qobject_cast<const QAbstractButton*>(&control);
      box && (qobject_cast<const QCheckBox*>(box) || qobject_cast<const QRadioButton*>(box))) {
    // Where the caption starts after the indicator, plus the caption itself.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const bool radio = qobject_cast<const QRadioButton*>(box) != nullptr;
    const int start = box->style()
                          ->subElementRect(radio ? QStyle::SE_RadioButtonContents
                                                 : QStyle::SE_CheckBoxContents,
                                           &option, box)
                          .left();
    return std::max(box->sizeHint().width(),
                    start + box->fontMetrics().horizontalAdvance(Shown(box->text())));
  }
  return control.sizeHint().width();
}

int FullWidth(QWidget& control) {
  RestoreDesignedFont(control);
  return NeededWidth(control);
}

void FitCaption(QWidget& control) {
  if (!Fittable(control)) return;
  // Measure in the inherited font first: a caption that was squeezed for a narrower control or
  // a longer text gets its full font back when it fits again.
  RestoreDesignedFont(control);
  if (NeededWidth(control) <= control.width()) return;
  QFont font = control.font();
  const double full = font.pointSizeF();
  for (int stretch = 95; stretch >= kNarrowestStretch; stretch -= 5) {
    font.setStretch(stretch);
    control.setFont(font);
    if (NeededWidth(control) <= control.width()) return;
  }
  if (full <= 0) return;  // a pixel-sized font is left narrowed only
  for (double size = full - 0.5; size >= kSmallestPointSize; size -= 0.5) {
    font.setPointSizeF(size);
    control.setFont(font);
    if (NeededWidth(control) <= control.width()) return;
  }
}

void FitCaptions(QWidget& root) {
  for (QWidget* w : root.findChildren<QWidget*>()) FitCaption(*w);
}

}  // namespace FitFont

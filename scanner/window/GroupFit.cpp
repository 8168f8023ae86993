/*
 * Records the designed geometry of the text controls in six groups, and of the caption and counter
 * labels in two counter groups. Fit then recomputes their sizes from how far each group's width
 * has moved since. In plain groups each control widens by the group's growth. In counter groups
 * one shared caption column widens and the counters move right, still reaching the group's grown
 * right edge. Every caption is finally shrunk to fit through FitFont.
 */
#include "scanner/window/GroupFit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "platform/FitFont.h"
#include "ui_TMainForm.h"

namespace scanner {

namespace {
// The narrowest a counter gets when its caption pushes it right.
constexpr int kCounterMinWidth = 40;
// The room between a caption and its counter.
constexpr int kCaptionGap = 2;

// Only buttons, labels and line edits are tracked; other children keep their size.
bool HasText(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w);
}
}  // namespace

GroupFit::GroupFit(Ui::TMainForm& ui) {
  for (QWidget* group : {static_cast<QWidget*>(ui.GroupBox1), static_cast<QWidget*>(ui.RadioGroup1),
                         static_cast<QWidget*>(ui.RadioGroup2), static_cast<QWidget*>(ui.GroupBox2),
                         static_cast<QWidget*>(ui.Panel1), static_cast<QWidget*>(ui.Panel2)}) {
    // The width at construction is the baseline that growth is measured from.
    Group g{group, group->width(), {}};
    // Direct children only: controls inside nested containers are not tracked.
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (HasText(child)) g.controls.append({child, child->geometry()});
    groups_.append(g);
  }
  auto placed = [](std::initializer_list<QLabel*> labels) {
    QList<Placed> out;
    for (QLabel* l : labels) out.append({l, l->geometry()});
    return out;
  };
  // Captions and counters are read by list order; the first of each is the column reference, so
  // neither list may be empty.
  counterGroups_.append({ui.GroupBox4, ui.GroupBox4->width(),
                         placed({ui.Label1, ui.Label2, ui.Label3, ui.Label4, ui.Label5}),
                         placed({ui.Label11, ui.Label12, ui.Label13, ui.Label14, ui.Label15})});
  counterGroups_.append({ui.GroupBox5, ui.GroupBox5->width(),
                         placed({ui.Label6, ui.Label7, ui.Label8, ui.Label9, ui.Label10}),
                         placed({ui.Label16, ui.Label17, ui.Label18, ui.Label19, ui.Label20})});
  // These keep their geometry and only have their fonts fitted.
  loneCaptions_ = {ui.BitBtn5, ui.ASLink1};
}

void GroupFit::Fit() const {
  for (const Group& g : groups_) {
    // Growth is negative when the group is narrower than designed; widths are clamped at 0.
    const int growth = g.group->width() - g.designedWidth;
    for (const Placed& p : g.controls) {
      p.control->resize(std::max(0, p.designed.width() + growth), p.designed.height());
      FitFont::FitCaption(*p.control);
    }
  }
  for (const CounterGroup& g : counterGroups_) {
    const int growth = g.group->width() - g.designedWidth;
    const Placed& firstCaption = g.captions.front();
    const Placed& firstCounter = g.counters.front();
    // The captions' column: as designed, or as wide as its longest caption, leaving the
    // counters their least width.
    const int rightEdge = firstCounter.designed.right() + 1 + growth;
    int column = firstCaption.designed.width();
    for (const Placed& p : g.captions) column = std::max(column, FitFont::FullWidth(*p.control));
    // With caption x 10 and right edge 180, the column is capped at 180 - 40 - 2 - 10 = 128, so
    // the counters stay at least 40 wide.
    column = std::min(column,
                      rightEdge - kCounterMinWidth - kCaptionGap - firstCaption.designed.x());
    // Counters never move left of their designed x: a column of 128 puts them at 10 + 128 + 2 =
    // 140 when that lies past the design.
    const int counterLeft =
        std::max(firstCounter.designed.x(), firstCaption.designed.x() + column + kCaptionGap);
    for (const Placed& p : g.captions) {
      p.control->resize(column, p.designed.height());
      FitFont::FitCaption(*p.control);
    }
    // Each counter keeps its designed y but takes the shared left edge and reaches the grown right
    // edge.
    for (const Placed& p : g.counters)
      p.control->setGeometry(counterLeft, p.designed.y(), std::max(0, rightEdge - counterLeft),
                             p.designed.height());
  }
  // Their font is fitted to their current width.
  for (QWidget* caption : loneCaptions_) FitFont::FitCaption(*caption);
}

}  // namespace scanner

#pragma once

#include <QList>
#include <QRect>

class QLabel;
class QWidget;

namespace scanner {

namespace Ui {
class TMainForm;
}

// Fits the texts of the Options and Reports tabs into their groups. The resize rule widens the
// groups; the controls inside widen with them from their designed widths. On the Reports tab a
// caption column widens for its longest caption and moves its counters right. A caption still
// too long for its control is drawn narrower, then smaller (FitFont), as are the update page's
// button and link, which keep their places.
class GroupFit {
 public:
  // Built on the designed layout, before the window is first resized.
  explicit GroupFit(Ui::TMainForm& ui);

  // After a resize or a change of texts.
  void Fit() const;

 private:
  struct Placed {
    QWidget* control;
    QRect designed;
  };
  struct Group {
    QWidget* group;
    int designedWidth;
    QList<Placed> controls;
  };
  struct CounterGroup {
    QWidget* group;
    int designedWidth;
    QList<Placed> captions;
    QList<Placed> counters;
  };

  QList<Group> groups_;
  QList<CounterGroup> counterGroups_;
  QList<QWidget*> loneCaptions_;
};

}  // namespace scanner

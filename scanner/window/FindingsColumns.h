#pragma once

#include <QObject>

class QTableWidget;
class QWidget;

namespace scanner {

// The findings grid's three columns share the grid's width 6 : 3 : 1. The visible area is
// narrower than the grid (its border, and a vertical scroll bar once the rows need one), so the
// last column takes what the first two leave: the columns never need a horizontal scroll bar.
// Where that would cut the last column's header, the first column gives up the rest.
class FindingsColumns : public QObject {
 public:
  struct Widths {
    int object;
    int status;
    int action;
  };
  // `gridWidth` sets the designed share u = gridWidth / 10; `visible` is the width the columns
  // fill; `actionNeeds` and `objectNeeds` are the widths the two headers need.
  static Widths Fit(int gridWidth, int visible, int actionNeeds, int objectNeeds);

  explicit FindingsColumns(QTableWidget* grid);
  void SetGridWidth(int width);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply();

  QTableWidget* grid_;
  QWidget* viewport_;
  int gridWidth_ = 0;
};

}  // namespace scanner

#include "scanner/window/FindingsColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace scanner {

FindingsColumns::Widths FindingsColumns::Fit(int gridWidth, int visible, int actionNeeds,
                                             int objectNeeds) {
  const int u = std::max(gridWidth, 0) / 10;
  Widths w{6 * u, 3 * u, visible - 9 * u};
  if (w.action < actionNeeds) {
    w.action = actionNeeds;
    w.object = std::max(visible - w.status - w.action, std::min(objectNeeds, w.object));
  }
  return w;
}

FindingsColumns::FindingsColumns(QTableWidget* grid)
    : QObject(grid), grid_(grid), viewport_(grid->viewport()) {
  grid_->horizontalHeader()->setStretchLastSection(false);
  viewport_->installEventFilter(this);
  // The header texts change with the language.
  connect(grid_->model(), &QAbstractItemModel::headerDataChanged, this, [this] { Apply(); });
}

void FindingsColumns::SetGridWidth(int width) {
  gridWidth_ = width;
  Apply();
}

bool FindingsColumns::eventFilter(QObject* watched, QEvent* event) {
  // The visible area changes with the grid's size and whenever the vertical scroll bar comes or
  // goes.
  if (event->type() == QEvent::Resize && watched == viewport_) Apply();
  return QObject::eventFilter(watched, event);
}

void FindingsColumns::Apply() {
  QHeaderView* header = grid_->horizontalHeader();
  // A grid on a tab not shown has not laid out its viewport yet: it will fill the grid's inside.
  const int visible = viewport_->isVisible() ? viewport_->width()
                                             : grid_->maximumViewportSize().width();
  const Widths w = Fit(gridWidth_, visible, header->sectionSizeHint(2),
                       header->sectionSizeHint(0));
  grid_->setColumnWidth(0, std::max(w.object, 0));
  grid_->setColumnWidth(1, w.status);
  grid_->setColumnWidth(2, w.action);
}

}  // namespace scanner

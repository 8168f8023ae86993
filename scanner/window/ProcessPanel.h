#pragma once

#include <QList>
#include <functional>

#include "common/SoundEvent.h"
#include "platform/EventPump.h"
#include "platform/ProcessTable.h"
#include "platform/Prompts.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"
#include "scanner/window/ProcessList.h"

class QLabel;
class QMenu;
class QTableWidget;
class QWidget;

namespace scanner {

// The process manager of the Tools tab: the process grid, its menu (terminate, refresh) and the
// program of the selected process under the grid. Grid row r shows process entry r - 1.
class ProcessPanel {
 public:
  struct Services {
    ProcessTable& processes;
    EventPump& events;
    Prompts& prompts;
    SoundEventPlayer& sounds;
    const ScanTexts& texts;
    const ScanOptions& options;
  };
  // The window's handlers the menu's items and the grid's selection call.
  struct Handlers {
    std::function<void()> terminate;
    std::function<void()> refresh;
    std::function<void(int row)> select;
  };

  // The menu is a child of `window`; the grid and the label are the window's.
  ProcessPanel(QTableWidget* grid, QLabel* programLabel, QWidget* window, Services services,
               const Handlers& handlers);

  void RefreshList();
  void SelectRow(int row);
  // Asks, then terminates the selected process unless it is no longer the one shown; the list
  // is rebuilt in any case.
  void TerminateSelected();
  // The list rebuilt, its first row selected.
  void Refresh();

 private:
  QTableWidget* grid_;
  QLabel* programLabel_;
  QMenu* menu_;
  Services s_;
  QList<ProcessRow> rows_;
  int selectedRow_ = 1;
  bool refreshing_ = false;
};

}  // namespace scanner

/*
 * Runs the process list shown on a grid. The constructor builds the grid's context menu and
 * shortcuts, and routes the menu items and the grid's current-cell changes to the window's
 * handlers, which call back into RefreshList, SelectRow, TerminateSelected and Refresh.
 * RefreshList fills both rows_ and the grid. SelectRow and TerminateSelected read rows_ through
 * the 1-based row kept in selectedRow_, so grid row 0 is rows_[0]. Terminating first checks the
 * chosen entry against the live process table, then always ends with a short pause and a rebuild.
 */
#include "scanner/window/ProcessPanel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QThread>
#include <utility>

#include "platform/HandlerGuard.h"
#include "scanner/window/FocusedShortcut.h"
#include "scanner/window/MessageTexts.h"

namespace scanner {

ProcessPanel::ProcessPanel(QTableWidget* grid, QLabel* programLabel, QWidget* window,
                           Services services, const Handlers& handlers)
    : grid_(grid), programLabel_(programLabel), menu_(new QMenu(window)), s_(services) {
  menu_->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* terminate = menu_->addAction(QStringLiteral("Terminate process"));
  terminate->setObjectName(QStringLiteral("Terminateprocess1"));
  terminate->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  // Widget context keeps Ctrl+T and Ctrl+R from firing unless the grid has focus; adding the
  // actions to the grid below is what lets their shortcuts reach it there.
  terminate->setShortcutContext(Qt::WidgetShortcut);
  QAction* refresh = menu_->addAction(QStringLiteral("Refresh"));
  refresh->setObjectName(QStringLiteral("Refresh1"));
  refresh->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  refresh->setShortcutContext(Qt::WidgetShortcut);
  grid_->addAction(terminate);
  grid_->addAction(refresh);
  // Ctrl+T is also "Start test"; on the focused grid it terminates.
  new FocusedShortcut(grid_, terminate);
  QObject::connect(terminate, &QAction::triggered, window, Guarded(handlers.terminate));
  QObject::connect(refresh, &QAction::triggered, window, Guarded(handlers.refresh));
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The request position is in viewport coordinates, so it is mapped from the viewport to open the
  // menu under the pointer.
  QObject::connect(grid_, &QWidget::customContextMenuRequested, window, [this](const QPoint& pos) {
    menu_->exec(grid_->viewport()->mapToGlobal(pos));
  });
  // Qt passes the 0-based current row, and adding 1 gives the panel's 1-based row, so the first
  // grid row arrives as select(1). A row of -1, with no current cell, arrives as 0, which
  // SelectRow stores but does not show.
  QObject::connect(grid_, &QTableWidget::currentCellChanged, window,
                   [select = handlers.select](int row) { select(row + 1); });
  grid_->verticalHeader()->setDefaultSectionSize(16);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (const auto& [column, width] : {std::pair{0, 94}, {1, 91}, {2, 64}, {3, 132}})
    grid_->setColumnWidth(column, width);
  // The grid keeps at least one row, left blank when there are no processes.
  grid_->setRowCount(1);
}

void ProcessPanel::RefreshList() {
  // A rebuild asked for while one runs (events are processed as the list grows) is not nested.
  if (refreshing_) return;
  refreshing_ = true;
  grid_->clearContents();
  // clearContents empties the cells but keeps the rows, so the count is cut back to one here and
  // grown per entry below.
  grid_->setRowCount(1);
  rows_ = BuildProcessRows(s_.processes);
  for (int i = 0; i < rows_.size(); ++i) {
    const ProcessRow& p = rows_[i];
    // Row 0 already exists, so only later entries add a row; with three entries the count goes 1,
    // 2, 3.
    if (i > 0) grid_->setRowCount(i + 1);
    const QString cells[] = {p.name, p.threads, p.priority, p.type};
    for (int c = 0; c < 4; ++c) grid_->setItem(i, c, new QTableWidgetItem(cells[c]));
    // Pumping events after each row keeps the window live during a long rebuild, which is what
    // makes the guard at the top necessary.
    s_.events.ProcessEvents();
  }
  refreshing_ = false;
}

void ProcessPanel::SelectRow(int row) {
  selectedRow_ = row;
  // An out-of-range row is still stored; TerminateSelected then finds nothing to act on, and the
  // label keeps its last text.
  if (row >= 1 && row <= rows_.size())
    programLabel_->setText(QFile::decodeName(rows_[row - 1].programPath));
}

void ProcessPanel::TerminateSelected() {
  const int row = selectedRow_;
  if (row >= 1 && row <= rows_.size()) {
    // A copy, so the entry asked about stays fixed even if rows_ is replaced before the answer
    // comes.
    const ProcessRow process = rows_[row - 1];
    const QString title = s_.texts.Text(TextRows::Title, s_.options.Language);
    if (s_.prompts.AskYesNo(Prompts::Icon::Question, title,
                            QStringLiteral("Process: --> ") + process.name +
                                QStringLiteral("\n\r\n\rTerminateProcess \n\r"))) {
      // The id may name another process by now: terminate only the one the user chose.
      if (!StillSameProcess(s_.processes, process))
        s_.prompts.ShowError(title, Message(MessageText::ProcessEnded, s_.options.Language)
                                        .arg(process.name)
                                        .arg(process.pid));
      else if (!s_.processes.Terminate(process.pid, process.startTime))
        s_.prompts.ShowError(title,
                             Message(MessageText::ProcessNotTerminated, s_.options.Language)
                                 .arg(process.name)
                                 .arg(process.pid));
    }
  }
  // The sound, the pause and the rebuild run whatever the answer and even with no valid row. The
  // wait pumps events every 10 ms until about 200 ms have passed, roughly 20 rounds, before the
  // list is read again.
  s_.sounds.PlaySoundEvent(SoundEvent::KillProcess);
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 200) {
    s_.events.ProcessEvents();
    QThread::msleep(10);
  }
  Refresh();
}

void ProcessPanel::Refresh() {
  // Every rebuild of the list selects its first row again.
  RefreshList();
  // Set after RefreshList, so the selection returns to 1 even when that call returned early
  // because a rebuild was already running.
  selectedRow_ = 1;
}

}  // namespace scanner

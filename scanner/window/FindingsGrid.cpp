/*
 * Implements the findings port on a QTableWidget and runs the grid's context menu. Each appended
 * line keeps the object's raw bytes in its first cell's user data and its examined-file record in
 * examined_, indexed by grid line. The menu's delete and copy commands read both back for
 * selectedRow_, which the window sets through SelectRow. Rows are one-based, with the header as 0.
 */
#include "scanner/window/FindingsGrid.h"

#include <QFile>
#include <QMenu>
#include <QTableWidget>

#include "platform/FileCopy.h"
#include "platform/HandlerGuard.h"
#include "platform/posix/LineEscape.h"

namespace scanner {

namespace {
// A cell's text: a name may hold line breaks and controls that would show a row as several.
QString Shown(const QByteArray& bytes) {
  // Goes through std::string so the bytes reach EscapedForLine unchanged; fromStdString reads the
  // escaped result as UTF-8.
  return QString::fromStdString(posix::EscapedForLine(bytes.toStdString()));
}
}  // namespace

FindingsGrid::FindingsGrid(QTableWidget* grid, QWidget* window, Deletion& deletion,
                           FileDialogs& dialogs, const Handlers& handlers)
    : grid_(grid), menu_(new QMenu(window)), deletion_(deletion), dialogs_(dialogs) {
  // UpdateMenu finds the two actions again by these object names, so the names must stay as they
  // are.
  menu_->setObjectName(QStringLiteral("PopupMenu2"));
  QAction* deleteFile = menu_->addAction(QStringLiteral("Delete file"));
  deleteFile->setObjectName(QStringLiteral("Deletfile1"));
  QAction* copyFile = menu_->addAction(QStringLiteral("Copy file"));
  copyFile->setObjectName(QStringLiteral("Copyfiel1"));
  // The window is the connections' context, so they end when the window is destroyed.
  QObject::connect(deleteFile, &QAction::triggered, window, Guarded(handlers.deleteFile));
  QObject::connect(copyFile, &QAction::triggered, window, Guarded(handlers.copyFile));
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(grid_, &QWidget::customContextMenuRequested, window,
                   [this, popup = handlers.popup](const QPoint& pos) {
                     Guarded(popup)();
                     menu_->exec(grid_->viewport()->mapToGlobal(pos));
                   });
  QObject::connect(grid_, &QTableWidget::currentCellChanged, window,
                   [select = handlers.select](int row) { select(row + 1); });
}

// Counts the header too: two findings plus the empty line give 3 grid lines and a count of 4.
int FindingsGrid::GridRowCount() const { return grid_->rowCount() + 1; }

QString FindingsGrid::Cell(int row, int column) const {
  // row - 1 turns the row into a grid line; a missing item gives an empty text.
  const QTableWidgetItem* item = grid_->item(row - 1, column);
  return item ? item->text() : QString();
}

QByteArray FindingsGrid::ObjectBytes(int row) const {
  const QTableWidgetItem* item = grid_->item(row - 1, 0);
  return item ? item->data(Qt::UserRole).toByteArray() : QByteArray();
}

bool FindingsGrid::MayDeleteRow(int row) const {
  // With two findings the count is 4, so rows 1 and 2 pass and row 3, the empty line, does not.
  // Any text already in the action cell rules a row out.
  return row >= 1 && row < GridRowCount() - 1 && !ObjectBytes(row).isEmpty() &&
         Cell(row, 2).isEmpty();
}

void FindingsGrid::UpdateMenu() {
  QAction* deleteFile = menu_->findChild<QAction*>(QStringLiteral("Deletfile1"));
  QAction* copyFile = menu_->findChild<QAction*>(QStringLiteral("Copyfiel1"));
  deleteFile->setEnabled(false);
  copyFile->setEnabled(false);
  // Row 0 and rows past the grid leave both items off. The empty last line passes this check, but
  // its object bytes are empty.
  if (selectedRow_ == 0 || selectedRow_ >= GridRowCount()) return;
  deleteFile->setEnabled(!ObjectBytes(selectedRow_).isEmpty() && Cell(selectedRow_, 2).isEmpty());
  copyFile->setEnabled(!ObjectBytes(selectedRow_).isEmpty());
}

Deletion::Outcome FindingsGrid::DeleteSelected() {
  const int row = selectedRow_;
  // A row that may not be deleted returns PutOff and touches nothing.
  if (!MayDeleteRow(row)) return Deletion::Outcome::PutOff;
  const size_t line = static_cast<size_t>(row - 1);
  const Deletion::Outcome outcome = deletion_.DeleteNowOrAtRestart(
      ObjectBytes(row), line < examined_.size() ? examined_[line] : posix::ExaminedFile());
  // Only a Deleted outcome marks the line; the filled action cell then blocks a second deletion
  // through MayDeleteRow.
  if (outcome == Deletion::Outcome::Deleted)
    grid_->item(row - 1, 2)->setText(QStringLiteral("Deleted"));
  return outcome;
}

void FindingsGrid::CopySelected() {
  const int row = selectedRow_;
  if (row == 0 || row >= GridRowCount()) return;
  const QByteArray object = ObjectBytes(row);
  // Lines whose status text is Pack are skipped, as are lines without a path.
  if (Cell(row, 1) == QStringLiteral("Pack") || object.isEmpty()) return;
  // decodeName and encodeName convert between the path's local 8-bit bytes and the dialog's
  // QString.
  const std::optional<QString> chosen = dialogs_.SaveFile(QString(), QFile::decodeName(object));
  if (!chosen) return;
  CopyFileNoOverwrite(object, QFile::encodeName(*chosen));  // a failed copy says nothing
}

void FindingsGrid::ClearFindings() {
  grid_->clearContents();
  // Leaves only the empty line, the state AppendFinding expects to fill.
  grid_->setRowCount(1);
  examined_.clear();
  grid_->setToolTip(QStringLiteral("0"));
}

void FindingsGrid::AppendFinding(const QByteArray& object, const QString& status,
                                 const QString& action, const posix::ExaminedFile& examined) {
  // The new line takes the empty line's place, then the grid grows by one to keep a new empty
  // line: with rowCount 1 the line goes at 0 and rowCount becomes 2.
  const int row = grid_->rowCount() - 1;  // the empty row below the last line
  // Resizing first puts the new record at index row, matching the grid line, even if examined_ was
  // out of step.
  examined_.resize(static_cast<size_t>(row));
  examined_.push_back(examined);
  auto* objectItem = new QTableWidgetItem(Shown(object));
  objectItem->setData(Qt::UserRole, object);  // the path's own bytes, for the commands
  grid_->setItem(row, 0, objectItem);
  grid_->setItem(row, 1, new QTableWidgetItem(Shown(status.toUtf8())));
  grid_->setItem(row, 2, new QTableWidgetItem(Shown(action.toUtf8())));
  grid_->setRowCount(row + 2);
}

void FindingsGrid::SetFindingsHint(const QString& hint) { grid_->setToolTip(hint); }

}  // namespace scanner

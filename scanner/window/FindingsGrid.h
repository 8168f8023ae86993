#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "platform/FileDialogs.h"
#include "scanner/scan/Deletion.h"
#include "scanner/scan/ScanPorts.h"

class QMenu;
class QTableWidget;
class QWidget;

namespace scanner {

// The findings grid on the Reports tab: the lines a scan adds, and its menu that deletes or
// copies the file of the selected line. Rows are counted as the findings list counts them: 0 is
// the header, row r is grid line r - 1, and the grid keeps an empty line below the last one.
class FindingsGrid : public FindingsView {
 public:
  // The window's handlers the menu and the grid's selection call.
  struct Handlers {
    std::function<void()> popup;
    std::function<void()> deleteFile;
    std::function<void()> copyFile;
    std::function<void(int row)> select;
  };

  // The menu is a child of `window`; the grid is the window's.
  FindingsGrid(QTableWidget* grid, QWidget* window, Deletion& deletion, FileDialogs& dialogs,
               const Handlers& handlers);

  QMenu* Menu() const { return menu_; }
  void SelectRow(int row) { selectedRow_ = row; }
  // The menu's items offered for the selected row.
  void UpdateMenu();
  // A line's file may be deleted when it names a file and nothing was done to it yet.
  bool MayDeleteRow(int row) const;
  // Deletes the selected line's file (at the next session start when it cannot be deleted now);
  // Changed when the file is no longer the one the scan examined, and nothing was done.
  Deletion::Outcome DeleteSelected();
  // Copies the selected line's file to where the user chooses, never over an existing file.
  void CopySelected();

  void ClearFindings() override;
  void AppendFinding(const QByteArray& object, const QString& status, const QString& action,
                     const posix::ExaminedFile& examined) override;
  void SetFindingsHint(const QString& hint) override;

 private:
  int GridRowCount() const;
  QString Cell(int row, int column) const;
  QByteArray ObjectBytes(int row) const;

  QTableWidget* grid_;
  QMenu* menu_;
  Deletion& deletion_;
  FileDialogs& dialogs_;
  int selectedRow_ = 0;
  std::vector<posix::ExaminedFile> examined_;  // by grid line
};

}  // namespace scanner

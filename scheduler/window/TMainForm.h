#pragma once

#include <QWidget>

#include "scheduler/core/ReportView.h"

class QPlainTextEdit;
class QTabWidget;

// The scheduler's window, so far its Reports page: the report view that a task's log is shown
// in. The task list and the editor pages follow.
class TMainForm : public QWidget, public ReportView {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);

  void ClearReport() override;
  void AppendReportLine(const QString& line) override;

  // Shows the window in front, restored when it was minimized.
  void BringForward();

 signals:
  // The user closed the window: the program ends.
  void CloseRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QTabWidget* PageControl1;
  QPlainTextEdit* Memo1;
};

#pragma once

#include <QMainWindow>
#include <memory>

#include "common/LanguageId.h"
#include "common/window/FirstActivation.h"
#include "scheduler/core/ConsoleScanner.h"
#include "scheduler/core/ReportView.h"
#include "scheduler/core/SchedulerLog.h"
#include "scheduler/core/SchedulerState.h"
#include "scheduler/core/TaskList.h"
#include "scheduler/core/TaskStore.h"
#include "scheduler/window/SchedulerServices.h"
#include "scheduler/window/TextTable.h"

class QMenu;
class TaskRunner;

namespace sched {

class TAboutBox;
class TaskEditor;
namespace Ui {
class TMainForm;
}
class WindowTexts;

// The scheduler's core, owned by the program and worked by the window's commands.
struct SchedulerCore {
  TaskStore& store;
  TaskList& list;
  SchedulerLog& log;
  const ConsoleScanner& scanner;
  SchedulerState& state;
};

// The scheduler's window: the task list with its commands, the task editor and the log
// viewers. It lives in the tray; the handlers keep their designed names.
class TMainForm : public QMainWindow, public ReportView {
  Q_OBJECT
 public:
  TMainForm(const SchedulerServices& services, SchedulerCore core, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The runner comes after the window, which is its report view.
  void SetRunner(TaskRunner& runner);

  // Start-up: the console scanner's check, the settings, autostart, "Scheduler started", the
  // language and sound, the texts and the sound scheme. False when the program must end.
  bool FormCreate();
  // After creation: the tray icon with its menu and start picture, the window hidden; without
  // a tray the window waits minimized on the taskbar.
  void ShowInTray();
  // The first activation: texts, Init sound, version, column widths, the list and its commands.
  // It runs once, at the window's first activation.
  void FormActivate();
  void FillTaskList(LanguageId language);

  // The window from the tray, in front; the first time it is activated.
  void RxTrayIcon1DblClick();
  void PopupMenu1Popup();

  void Newtask1Click();
  void SpeedButton3Click();  // Edit task
  void OkClick();
  void Deletetask1Click();
  void Runtask1Click();
  void Stoptask1Click();
  void RunScheduler1Click();
  void StopScheduler1Click();
  void Enabled1Click();
  void StartingwithWindows1Click();
  void Sound1Click();
  void Saveasdefult1Click();
  void SetLanguage(LanguageId language);
  void SpeedButton7Click();
  void SpeedButton8Click();
  void howtouse1Click();
  void theWeb1Click();
  void About3Click();
  // The desktop session ends: the steps of a confirmed exit, without the question.
  void EndSession();

  // The grid's selected row: 1 to n for a task, 0 for the header when the list is empty.
  int SelectedRow() const;
  bool IsScheduling() const;
  TAboutBox& AboutBox() { return *aboutBox_; }
  QMenu& TrayMenu() { return *PopupMenu1; }

  void ClearReport() override;
  void AppendReportLine(const QString& line) override;

 signals:
  // The program may end.
  void Ended();

 protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ConnectHandlers();
  void BuildPopupMenus();
  void RenderRows(LanguageId language);
  void SelectRow(int row);
  void ShowPage(QWidget* page);
  void PageControl1Change();
  void EnableTaskCommands(bool enabled);
  void ConfirmedExitSteps();
  void SetStatePicture(bool running);
  void PlaySound(SoundEvent event);
  void ShowLogFile(const QByteArray& path);

  const SchedulerServices& services_;
  SchedulerCore core_;
  TaskRunner* runner_ = nullptr;
  std::unique_ptr<Ui::TMainForm> ui_;
  TextTable texts_;
  std::unique_ptr<WindowTexts> windowTexts_;
  std::unique_ptr<TaskEditor> editor_;
  std::unique_ptr<TAboutBox> aboutBox_;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  windowkit::FirstActivation firstActivation_{*this, [this] { FormActivate(); }};
  bool ended_ = false;
  // Set while the program itself changes the tab, which runs no tab-change reset.
  bool changingPage_ = false;
};

}  // namespace sched

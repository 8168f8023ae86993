/*
 * Drives the scheduler's main window. It builds the widgets and menus, connects the designed
 * actions and buttons to member handlers through Guarded, and works the core the program owns:
 * task store, task list, log and state. Start-up runs FormCreate, then ShowInTray; FormActivate
 * runs later, at the first activation from the tray. Tasks are shown from core_.list, edited
 * through TaskEditor, saved to the store and then reloaded. The runner arrives after construction
 * through SetRunner, and each use of it checks runner_ first. Exit through close asks a question
 * in closeEvent, while EndSession does not ask; both run ConfirmedExitSteps and emit Ended.
 */
#include "scheduler/window/TMainForm.h"

#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "common/MakerSite.h"
#include "common/window/HelpPages.h"
#include "platform/HandlerGuard.h"
#include "scheduler/core/Autostart.h"
#include "scheduler/core/TaskRunner.h"
#include "scheduler/window/SchedulerGlyphs.h"
#include "scheduler/window/TAboutBox.h"
#include "scheduler/window/TaskEditor.h"
#include "scheduler/window/TaskRowTexts.h"
#include "scheduler/window/TextRows.h"
#include "scheduler/window/WindowTexts.h"
#include "ui_TMainForm.h"

namespace sched {

namespace {
// Written to the system log, and shown as an error, when the console scanner reports a defect.
constexpr char kDefective[] = "Vyr32c.exe - is defective";
// Widths of the grid's eight columns; FormActivate's loop counts to 8, so the table must keep
// eight entries.
constexpr int kColumnWidths[] = {74, 160, 190, 40, 60, 300, 150, 100};
// Help pages for the three languages; kHelpPages.File chooses among them by language and the
// program folder.
constexpr windowkit::HelpPages kHelpPages{"help/sched_eng.html", "help/sched_rus.html",
                                          "help/SCHED_UKR.html"};
}  // namespace

// setupUi must run before anything touches ui_. BuildPopupMenus must run before ConnectHandlers,
// which connects PopupMenu1's aboutToShow.
TMainForm::TMainForm(const SchedulerServices& services, SchedulerCore core, QWidget* parent)
    : QMainWindow(parent), services_(services), core_(core), ui_(std::make_unique<Ui::TMainForm>()) {
  ui_->setupUi(this);
  setWindowIcon(SchedulerGlyphs::Application());
  // No maximize button; together with setFixedSize below, the window keeps one size.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // A 50-pixel panel at the left of the status bar.
  auto* panel = new QLabel(this);
  panel->setObjectName(QStringLiteral("StatusPanel"));
  panel->setFixedWidth(50);
  ui_->StatusBar->addWidget(panel);
  ui_->StatusBar->setFixedHeight(19);
  ui_->StatusBar->setSizeGripEnabled(false);
  // The client area is 436 x 395 below the menu bar: the tabs and the status bar.
  setFixedSize(436, ui_->MainMenu1->sizeHint().height() + 395);

  // The grid starts empty; RenderRows sizes it to the task list.
  ui_->StringGrid1->setRowCount(0);
  ui_->StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  ui_->StringGrid1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  ui_->SpeedButton1->setIcon(SchedulerGlyphs::RunTask());
  ui_->SpeedButton2->setIcon(SchedulerGlyphs::StopTask());
  ui_->SpeedButton3->setIcon(SchedulerGlyphs::EditTask());
  ui_->SpeedButton4->setIcon(SchedulerGlyphs::NewTask());
  ui_->SpeedButton5->setIcon(SchedulerGlyphs::DeleteTask());
  ui_->SpeedButton6->setIcon(SchedulerGlyphs::Help());
  ui_->Ok->setIcon(SchedulerGlyphs::Ok());

  // WindowTexts keeps *ui_ and texts_; both are declared before windowTexts_, so they are
  // destroyed after it.
  windowTexts_ = std::make_unique<WindowTexts>(*ui_, texts_);
  editor_ = std::make_unique<TaskEditor>(*ui_, *services_.prompts, *services_.dialogs,
                                         *services_.formats, *services_.clock, this);
  aboutBox_ = std::make_unique<TAboutBox>(*services_.shell, this);
  BuildPopupMenus();
  ConnectHandlers();
}

TMainForm::~TMainForm() = default;

// ListReloaded only redraws from core_.list, without reloading it, in the language current at the
// time of the signal.
void TMainForm::SetRunner(TaskRunner& runner) {
  runner_ = &runner;
  connect(runner_, &TaskRunner::ListReloaded, this,
          Guarded([this] { RenderRows(core_.state.language); }));
}

void TMainForm::BuildPopupMenus() {
  // PopupMenu1 is the tray menu: ShowInTray hands it to the tray, and TrayMenu returns it.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->addAction(ui_->About1);
  PopupMenu1->addSeparator();
  PopupMenu1->addActions({ui_->Newtask2, ui_->Deletetask2});
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(ui_->Enabled1);
  PopupMenu1->addSeparator();
  PopupMenu1->addActions({ui_->Options1, ui_->Exit2});

  // The grid's context menu; the request's position is in viewport coordinates, so it is mapped
  // from the viewport.
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  PopupMenu2->addActions({ui_->About2, ui_->Help2});
  PopupMenu2->addSeparator();
  PopupMenu2->addActions({ui_->Newtask3, ui_->Edittask1, ui_->Deletetask3});
  PopupMenu2->addSeparator();
  PopupMenu2->addActions({ui_->Startcurrenttask1, ui_->Stopcurrenttask1});
  PopupMenu2->addSeparator();
  PopupMenu2->addAction(ui_->Exit3);
  connect(ui_->StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu2->popup(ui_->StringGrid1->viewport()->mapToGlobal(at));
  });
}

void TMainForm::ConnectHandlers() {
  // One lambda serves every handler, because the member pointer is captured by value and called
  // through Guarded.
  auto on = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
    connect(sender, signal, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  auto onAction = [&on](QAction* action, void (TMainForm::*handler)()) {
    on(action, &QAction::triggered, handler);
  };
  auto onButton = [&on](QAbstractButton* button, void (TMainForm::*handler)()) {
    on(button, &QAbstractButton::clicked, handler);
  };
  // For tray-menu entries: the window is brought back first, running the first activation if it
  // has not run, so the handler works on a shown, filled window.
  auto restoreThen = [this](QAction* action, void (TMainForm::*handler)()) {
    connect(action, &QAction::triggered, this, Guarded([this, handler] {
              RxTrayIcon1DblClick();
              (this->*handler)();
            }));
  };
  // The Exit entries only close the window, so they pass through closeEvent's question.
  const auto exit = [this] { close(); };

  onAction(ui_->Saveasdefult1, &TMainForm::Saveasdefult1Click);
  for (QAction* a : {ui_->Exit1, ui_->Exit2, ui_->Exit3}) connect(a, &QAction::triggered, this, exit);
  for (QAction* a : {ui_->Newtask1, ui_->Newtask3}) onAction(a, &TMainForm::Newtask1Click);
  onButton(ui_->SpeedButton4, &TMainForm::Newtask1Click);
  restoreThen(ui_->Newtask2, &TMainForm::Newtask1Click);
  for (QAction* a : {ui_->Deletetask1, ui_->Deletetask3}) onAction(a, &TMainForm::Deletetask1Click);
  onButton(ui_->SpeedButton5, &TMainForm::Deletetask1Click);
  restoreThen(ui_->Deletetask2, &TMainForm::Deletetask1Click);
  onAction(ui_->Edittask1, &TMainForm::SpeedButton3Click);
  onButton(ui_->SpeedButton3, &TMainForm::SpeedButton3Click);
  restoreThen(ui_->Options1, &TMainForm::SpeedButton3Click);
  for (QAction* a : {ui_->Runtask1, ui_->Startcurrenttask1}) onAction(a, &TMainForm::Runtask1Click);
  onButton(ui_->SpeedButton1, &TMainForm::Runtask1Click);
  for (QAction* a : {ui_->Stoptask1, ui_->Stopcurrenttask1}) onAction(a, &TMainForm::Stoptask1Click);
  onButton(ui_->SpeedButton2, &TMainForm::Stoptask1Click);
  onAction(ui_->RunScheduler1, &TMainForm::RunScheduler1Click);
  onAction(ui_->StopScheduler1, &TMainForm::StopScheduler1Click);
  onAction(ui_->Enabled1, &TMainForm::Enabled1Click);
  onAction(ui_->StartingwithWindows1, &TMainForm::StartingwithWindows1Click);
  onAction(ui_->Sound1, &TMainForm::Sound1Click);
  windowTexts_->LanguageEntries().OnChoice(this, [this](LanguageId id) { SetLanguage(id); });
  for (QAction* a : {ui_->howtouse1, ui_->Help2}) onAction(a, &TMainForm::howtouse1Click);
  onButton(ui_->SpeedButton6, &TMainForm::howtouse1Click);
  onAction(ui_->theWeb1, &TMainForm::theWeb1Click);
  for (QAction* a : {ui_->About3, ui_->About1, ui_->About2}) onAction(a, &TMainForm::About3Click);
  onButton(ui_->SpeedButton7, &TMainForm::SpeedButton7Click);
  onButton(ui_->SpeedButton8, &TMainForm::SpeedButton8Click);
  onButton(ui_->Ok, &TMainForm::OkClick);
  // A tab change by the user resets the editor fields; ShowPage's own switches are skipped through
  // changingPage_.
  on(ui_->PageControl1, &QTabWidget::currentChanged, &TMainForm::PageControl1Change);
  // The tray menu's texts are refreshed each time just before it opens.
  on(PopupMenu1, &QMenu::aboutToShow, &TMainForm::PopupMenu1Popup);
  // The tray reports activation through a callback member rather than a signal; without a tray
  // there is nothing to connect.
  if (services_.tray) services_.tray->onActivated = Guarded([this] { RxTrayIcon1DblClick(); });
}

// ---- start-up ----

bool TMainForm::FormCreate() {
  // The same system log path serves the defect line and the start line.
  const QByteArray systemLog = SchedulerLog::SystemLogPath(services_.folder.Path());
  SchedulerLog& log = core_.log;
  // The defect check comes before any settings are read; returning false ends the program.
  if (core_.scanner.Defect()) {
    log.SetLogFile(systemLog);
    // The time stamp is turned on for the defect line only and off again after it.
    log.SetTimeStamp(true);
    log.WriteLogLine(kDefective);
    log.SetTimeStamp(false);
    services_.prompts->ShowError(Caption(), QString::fromLatin1(kDefective));
    return false;
  }
  // A task file that cannot be written is told once; the program goes on with what it read.
  MainSettings settings;
  try {
    // On failure, settings keeps its default-constructed values, and start-up continues with them.
    settings = core_.store.ReadMainSettings();
  } catch (const TaskStoreError& e) {
    services_.prompts->ShowError(Caption(), QString::fromLocal8Bit(e.what()));
  }
  ui_->StartingwithWindows1->setChecked(settings.startWithWindows);
  try {
    // Any std::exception from the registry is shown, and start-up goes on.
    SyncAutostart(*services_.registry, settings.startWithWindows, services_.programPath);
  } catch (const std::exception& e) {
    services_.prompts->ShowError(Caption(), QString::fromLocal8Bit(e.what()));
  }
  log.SetLogFile(systemLog);
  log.WriteLogLine("Scheduler started");
  core_.state.soundOn = settings.soundOn;
  // A language the file cannot give speaks English rather than nothing.
  core_.state.language = settings.language.value_or(Languages::English);
  // The Sound entry tells the truth from the start.
  ui_->Sound1->setChecked(core_.state.soundOn);
  // The text table is filled before FormActivate's ApplyTexts and before any texts_.Text lookup.
  texts_.FillTextTable();
  if (services_.loadSoundScheme) services_.loadSoundScheme();
  // Clears the editor's first-change flags.
  editor_->ClearProgress();
  return true;
}

// The window itself is not shown here; it stays hidden until the tray icon is activated.
void TMainForm::ShowInTray() {
  if (services_.tray && services_.tray->IsAvailable()) {
    services_.tray->SetMenu(PopupMenu1);
    services_.tray->SetToolTip(QString());
    services_.tray->Show(SchedulerGlyphs::Application());
    return;
  }
  // Without a notification area the program stays reachable on the taskbar.
  showMinimized();
}

// The texts come before PlaceDayCountBox because the box is placed by the width of the radio text
// just set.
void TMainForm::FormActivate() {
  const LanguageId language = core_.state.language;
  windowTexts_->ApplyTexts(language);
  editor_->PlaceDayCountBox();
  if (services_.tray) services_.tray->SetToolTip(QString());
  PlaySound(SoundEvent::Init);
  aboutBox_->ShowVersion();
  for (int column = 0; column < 8; ++column)
    ui_->StringGrid1->setColumnWidth(column, kColumnWidths[column]);
  // FillTaskList reloads the list, so the emptiness test below sees the fresh list.
  FillTaskList(language);
  // With no tasks, the task commands are turned off while New and Help stay on; with tasks, their
  // enabled states are left as they are.
  if (core_.list.Tasks().empty()) {
    for (QWidget* w : {ui_->SpeedButton1, ui_->SpeedButton2, ui_->SpeedButton3, ui_->SpeedButton5})
      w->setEnabled(false);
    for (QAction* a : {ui_->Deletetask1, ui_->Deletetask3, ui_->Edittask1, ui_->Startcurrenttask1,
                       ui_->Stopcurrenttask1, ui_->Runtask1, ui_->Stoptask1})
      a->setEnabled(false);
    ui_->SpeedButton4->setEnabled(true);
    ui_->SpeedButton6->setEnabled(true);
  }
  windowTexts_->LanguageEntries().Check(language);
}

// ---- the list ----

void TMainForm::FillTaskList(LanguageId language) {
  // Reloads the list first, then the headers in the given language, then the rows.
  core_.list.Reload();
  windowTexts_->ApplyGridHeaders(language);
  RenderRows(language);
}

// Keeps the selection when its row still exists. For example, with currentRow 2 and a list shrunk
// to 2 rows, 2 < 2 fails, and nothing is reselected.
void TMainForm::RenderRows(LanguageId language) {
  QTableWidget* grid = ui_->StringGrid1;
  const int selected = grid->currentRow();
  const auto& tasks = core_.list.Tasks();
  grid->setRowCount(static_cast<int>(tasks.size()));
  for (int row = 0; row < grid->rowCount(); ++row) {
    const QStringList cells =
        TaskRowTexts::Cells(tasks[static_cast<std::size_t>(row)], language, texts_);
    for (int column = 0; column < cells.size(); ++column) {
      QTableWidgetItem* item = grid->item(row, column);
      // Cells are reused or created on demand; rows added by setRowCount have no items until this
      // line creates them.
      if (!item) grid->setItem(row, column, item = new QTableWidgetItem);
      item->setText(cells[column]);
    }
  }
  if (selected >= 0 && selected < grid->rowCount()) SelectRow(selected + 1);
}

// Converts Qt's 0-based current row into the task list's 1-based numbering: currentRow 0 gives 1,
// no current row gives 1, and an empty grid gives 0.
int TMainForm::SelectedRow() const {
  const QTableWidget* grid = ui_->StringGrid1;
  if (grid->rowCount() == 0) return 0;
  return grid->currentRow() < 0 ? 1 : grid->currentRow() + 1;
}

void TMainForm::SelectRow(int row) {
  // Row numbers outside 1 to rowCount are ignored.
  if (row >= 1 && row <= ui_->StringGrid1->rowCount()) ui_->StringGrid1->setCurrentCell(row - 1, 0);
}

// New (SpeedButton4), Help (SpeedButton6), Runtask1 and Stoptask1 are left as they are.
void TMainForm::EnableTaskCommands(bool enabled) {
  for (QWidget* w : {ui_->SpeedButton1, ui_->SpeedButton2, ui_->SpeedButton3, ui_->SpeedButton5})
    w->setEnabled(enabled);
  for (QAction* a : {ui_->Deletetask1, ui_->Deletetask2, ui_->Deletetask3, ui_->Edittask1,
                     ui_->Startcurrenttask1, ui_->Stopcurrenttask1})
    a->setEnabled(enabled);
}

// n is 1-based, as SelectedRow gives it.
void TMainForm::Deletetask1Click() {
  const int n = SelectedRow();
  PlaySound(SoundEvent::KillProcess);
  const int count = static_cast<int>(core_.list.Tasks().size());
  // Resume's destructor runs on every way out of this block, including a throw from DeleteTask,
  // and resumes the runner only if it was running before.
  if (count >= 2) {
    // The runner must not start a task from a file half way through a deletion. A scheduler
    // the user stopped stays stopped.
    const bool wasRunning = IsScheduling();
    if (runner_) runner_->Stop();
    struct Resume {
      TaskRunner* runner;
      bool wasRunning;
      ~Resume() {
        if (runner && wasRunning) runner->Resume();
      }
    } resume{runner_, wasRunning};
    core_.store.DeleteTask(n, core_.state.language);
    core_.list.RemoveRow(n);
    RenderRows(core_.state.language);
    // With 3 tasks, deleting row 3 selects row 2, and deleting row 1 selects row 1, which is the
    // former second task.
    SelectRow(std::min(n, count - 1));
  } else {
    // With one task, or none, the runner is not stopped; with one task, RemoveRow(count) removes
    // row 1, the only row.
    core_.store.DeleteTask(n, core_.state.language);
    core_.list.RemoveRow(count);
    RenderRows(core_.state.language);
  }
  if (core_.list.Tasks().empty()) EnableTaskCommands(false);
}

// Does nothing before SetRunner.
void TMainForm::Runtask1Click() {
  if (runner_) runner_->RunTask(SelectedRow());
}

void TMainForm::Stoptask1Click() {
  if (runner_) runner_->StopTask(SelectedRow());
}

// ---- the editor ----

void TMainForm::ShowPage(QWidget* page) {
  // setCurrentWidget emits currentChanged synchronously, so the flag around it reaches
  // PageControl1Change; when the page is already current, no signal is sent.
  changingPage_ = true;
  ui_->PageControl1->setCurrentWidget(page);
  changingPage_ = false;
}

void TMainForm::PageControl1Change() {
  if (!changingPage_) editor_->ResetFields();
}

// ShowPage does not reset the fields, so a new task starts from what ClearAfterSave or ResetFields
// left there.
void TMainForm::Newtask1Click() {
  PlaySound(SoundEvent::Dialog);
  editor_->StartNew();
  ShowPage(ui_->Option);
}

// Load fills the fields from the stored task at the selected row and puts the editor in Edit mode.
void TMainForm::SpeedButton3Click() {
  ShowPage(ui_->Option);
  editor_->Load(core_.store.ReadTask(SelectedRow()));
}

// The selected row is read before the list is touched, so Replace hits the row that was edited.
void TMainForm::OkClick() {
  const int row = SelectedRow();
  const ScheduledTask* current = core_.list.Row(row);
  // An edit whose row is gone (the list emptied meanwhile) is saved as a new task.
  const bool replace = editor_->Mode() == TaskEditor::EditMode::Edit && current;
  // Building on the current task keeps the fields the editor does not show; a new task starts from
  // a default ScheduledTask.
  const ScheduledTask task =
      editor_->Build(replace ? *current : ScheduledTask{}, core_.state.language);
  if (replace)
    core_.list.Replace(row, task);
  else
    core_.list.Append(task);
  // The whole list is saved, then reloaded and redrawn by FillTaskList.
  core_.store.SaveTasks(core_.list.Tasks());
  FillTaskList(core_.state.language);
  // The list now holds at least one task, so all task commands are turned on.
  for (QWidget* w : {ui_->SpeedButton1, ui_->SpeedButton2, ui_->SpeedButton3, ui_->SpeedButton4,
                     ui_->SpeedButton5, ui_->SpeedButton6})
    w->setEnabled(true);
  for (QAction* a : {ui_->Runtask1, ui_->Stoptask1, ui_->Deletetask1, ui_->Deletetask2,
                     ui_->Deletetask3, ui_->Edittask1, ui_->Startcurrenttask1, ui_->Stopcurrenttask1})
    a->setEnabled(true);
  editor_->ClearAfterSave();
  // Goes back to the list page without the tab-change reset.
  ShowPage(ui_->Main);
}

// ---- scheduler switches and settings ----

bool TMainForm::IsScheduling() const { return runner_ && runner_->IsRunning(); }

// Only the tray picture changes; without a tray there is nothing to show.
void TMainForm::SetStatePicture(bool running) {
  if (services_.tray && services_.tray->IsAvailable())
    services_.tray->Show(running ? SchedulerGlyphs::Running() : SchedulerGlyphs::Stopped());
}

// The Run, Enabled and Stop marks are kept consistent with one another before the runner resumes.
void TMainForm::RunScheduler1Click() {
  ui_->RunScheduler1->setChecked(true);
  ui_->Enabled1->setChecked(true);
  ui_->StopScheduler1->setChecked(false);
  if (runner_) runner_->Resume();
  SetStatePicture(true);
}

void TMainForm::StopScheduler1Click() {
  ui_->StopScheduler1->setChecked(true);
  ui_->RunScheduler1->setChecked(false);
  ui_->Enabled1->setChecked(false);
  if (runner_) runner_->Stop();
  SetStatePicture(false);
}

void TMainForm::Enabled1Click() {
  // The entry has already turned its own mark: unchecked now means it was checked.
  if (!ui_->Enabled1->isChecked())
    StopScheduler1Click();
  else
    RunScheduler1Click();
}

// As with Enabled1, the mark has already toggled: checked writes the autostart value with the
// program path, and unchecked deletes it.
void TMainForm::StartingwithWindows1Click() {
  if (!ui_->StartingwithWindows1->isChecked())
    DeleteAutostart(*services_.registry);
  else
    WriteAutostart(*services_.registry, services_.programPath);
}

// Sound is saved at once. The language and the autostart mark are saved only by Saveasdefult1.
void TMainForm::Sound1Click() {
  core_.state.soundOn = ui_->Sound1->isChecked();
  core_.store.SaveSoundSetting(core_.state.soundOn);
}

void TMainForm::Saveasdefult1Click() {
  core_.store.SaveDefaults(core_.state.language, ui_->StartingwithWindows1->isChecked());
}

// The state's language is set last, after the list has been redrawn with the language passed in.
void TMainForm::SetLanguage(LanguageId language) {
  if (!windowTexts_->LanguageEntries().IsNewChoice(language)) return;
  windowTexts_->LanguageEntries().Check(language);
  windowTexts_->ApplyTexts(language);
  editor_->PlaceDayCountBox();
  FillTaskList(language);
  core_.state.language = language;
}

// Plays only when sound is on and a player exists.
void TMainForm::PlaySound(SoundEvent event) {
  if (core_.state.soundOn && services_.sounds) services_.sounds->PlaySoundEvent(event);
}

// ---- tray and taskbar ----

void TMainForm::RxTrayIcon1DblClick() {
  // Restores from hidden or minimized. firstActivation_.Run runs FormActivate at the first
  // activation only.
  showNormal();
  raise();
  activateWindow();
  firstActivation_.Run();
}

// Tray-menu texts follow the current language.
void TMainForm::PopupMenu1Popup() {
  windowTexts_->ApplyTexts(core_.state.language);
  editor_->PlaceDayCountBox();
}

// The window is hidden on the next event-loop turn, after the state change has finished, not
// inside it.
void TMainForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Minimized, only the tray icon is left where there is a tray to hold it.
  if (services_.tray && services_.tray->IsAvailable()) QTimer::singleShot(0, this, &QWidget::hide);
}

// ---- reports, help, about ----

void TMainForm::ClearReport() { ui_->Memo1->clear(); }

// The ReportView side of the window, which AppendLogFile writes through.
void TMainForm::AppendReportLine(const QString& line) { ui_->Memo1->appendPlainText(line); }

// Clears the report memo, then fills it with the log through this window as its ReportView.
void TMainForm::ShowLogFile(const QByteArray& path) {
  ClearReport();
  AppendLogFile(path, *this);
}

void TMainForm::SpeedButton7Click() {
  ShowLogFile(SchedulerLog::SystemLogPath(services_.folder.Path()));
}

// The dialog starts at the program folder's log file; a cancel leaves the memo as it is.
void TMainForm::SpeedButton8Click() {
  const std::optional<QString> chosen = services_.dialogs->OpenFile(
      QStringLiteral("Log files (*.log);;All files (*)"), QFile::decodeName(services_.folder.File("log")));
  if (!chosen) return;
  ShowLogFile(QFile::encodeName(*chosen));
}

// Opens the help page for the current language.
void TMainForm::howtouse1Click() {
  const LanguageId language = core_.state.language;
  windowkit::ShowHelp(kHelpPages.File(services_.folder, language), language,
                      *services_.shell, *services_.prompts, Caption());
}

void TMainForm::theWeb1Click() { services_.shell->OpenUrl(MakerSite()); }

// Modal; returns when the box is closed.
void TMainForm::About3Click() { aboutBox_->exec(); }

// ---- the end ----

void TMainForm::closeEvent(QCloseEvent* e) {
  // After ConfirmedExitSteps, which sets ended_, any further close is accepted without asking
  // again.
  if (ended_) {
    e->accept();
    return;
  }
  // The list is reloaded and redrawn before the question.
  Guarded([this] { FillTaskList(core_.state.language); })();
  const QString question = texts_.Text(TextRows::ExitQuestion, core_.state.language);
  // On No, the close is refused, and nothing has been stopped.
  if (!services_.prompts->AskYesNo(Prompts::Icon::Question, Caption(), question)) {
    e->ignore();
    return;
  }
  ConfirmedExitSteps();
  e->accept();
  emit Ended();
}

// Runs once. It does not close the window itself; the caller acts on Ended.
void TMainForm::EndSession() {
  if (ended_) return;
  ConfirmedExitSteps();
  emit Ended();
}

// ended_ is set first, so any close during or after these steps passes without the question.
void TMainForm::ConfirmedExitSteps() {
  ended_ = true;
  if (runner_) runner_->Stop();
  if (ui_->StartingwithWindows1->isChecked())
    Guarded([this] { WriteAutostart(*services_.registry, services_.programPath); })();
  // The log is pointed at the system log again before the stop line, as FormCreate did before the
  // start line.
  core_.log.SetLogFile(SchedulerLog::SystemLogPath(services_.folder.Path()));
  core_.log.WriteLogLine("Scheduler stoped");
  PlaySound(SoundEvent::Exit);
}

}  // namespace sched

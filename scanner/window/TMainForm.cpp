/*
 * Runs the scanner's main window. The constructor builds its parts (objects tree, options page,
 * findings grid, process panel, dialogs and scan view), attaches them to the scan core as its
 * ports, and wires the menus, buttons, tray and a 100 ms timer to handler methods. FormActivate
 * does start-up: it reads the settings, starts the engine and scans a file named on the command
 * line. Closing goes through closeEvent, which asks before stopping a scan and defers the close
 * while one still runs. FinishPendingClose completes the close once the scan returns, and
 * EndProcess signals the program to quit.
 */
#include "scanner/window/TMainForm.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "common/MakerSite.h"
#include "common/window/HelpPages.h"
#include "platform/HandlerGuard.h"
#include "scanner/scan/ScanDriver.h"
#include "scanner/window/ButtonGlyphs.h"
#include "scanner/window/FindingsColumns.h"
#include "scanner/window/MainWindowPages.h"
#include "scanner/window/MessageTexts.h"
#include "scanner/window/OptionsFile.h"
#include "scanner/window/ScannerCaption.h"
#include "ui_TMainForm.h"

namespace scanner {

namespace {
// Shared by the load and save dialogs for option profiles.
const QString kProfileFilter = QStringLiteral("Profiles (*.prf)");

// True only for a non-empty path that names a regular file, so a folder or a missing path given on
// the command line is not scanned as a single file.
bool IsExistingFile(const QByteArray& path) {
  struct stat st {};
  return !path.isEmpty() && stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

TMainForm::TMainForm(ScannerServices services, ScannerCore& core, TextTable& texts,
                     QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      core_(core),
      options_(core.Options()),
      state_(core.State()),
      engineInfo_(core.EngineInfo()),
      texts_(texts),
      ui_(std::make_unique<Ui::TMainForm>()),
      placer_(*this, OptionsFile::kSettingsFile, "TMainForm") {
  ui_->setupUi(this);
  statusPanel_ = new QLabel(this);
  statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
  statusPanel_->setFixedWidth(50);
  ui_->StatusBar->addWidget(statusPanel_);
  ui_->StatusBar->setFixedHeight(19);
  ui_->StringGrid1->setRowCount(1);
  findingsColumns_ = new FindingsColumns(ui_->StringGrid1);
  ui_->BitBtn1->setIcon(ButtonGlyphs::Start());
  ui_->BitBtn2->setIcon(ButtonGlyphs::Stop());
  ui_->BitBtn4->setIcon(ButtonGlyphs::Pause());
  ui_->BitBtn3->setIcon(ButtonGlyphs::AddFolder());
  setWindowIcon(ButtonGlyphs::Application());
  // The update page address serves as both the link target and its visible text.
  ui_->ASLink1->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(UpdatePage().toString()));
  connect(ui_->ASLink1, &QLabel::linkActivated, this, Guarded([this] { ASLink1Click(); }));

  tree_ = std::make_unique<ObjectsTree>(ui_->TreeView1, state_.StopRequested);
  optionsPage_ = std::make_unique<OptionsPage>(*ui_, options_);
  form2_ = std::make_unique<TForm2>(texts_, options_, this);
  aboutBox_ = std::make_unique<TAboutBox>(texts_, options_, engineInfo_, *services_.shell, this);
  scanView_ = std::make_unique<WindowScanView>(*this, *ui_, *statusPanel_, core_, services_.tray,
                                               services_.formats);

  // Nothing can scan until the engine has started.
  ui_->BitBtn1->setEnabled(false);
  ui_->Starttest1->setEnabled(false);
  ui_->BitBtn2->setEnabled(false);
  ui_->BitBtn4->setEnabled(false);
  ui_->Stop1->setEnabled(false);
  BuildFindingsGrid();
  BuildProcessPanel();
  // This must come after BuildFindingsGrid, because it dereferences findingsGrid_. The infection
  // question goes to services_.infection when one is given, otherwise to form2_.
  core_.AttachPorts(ScanCorePorts{*scanView_, *findingsGrid_, *tree_,
                                  services_.infection ? *services_.infection : *form2_});
  // This must exist before ConnectHandlers, which reaches the language items through it;
  // LayoutWindow skips fitting texts while it is null.
  windowTexts_ = std::make_unique<WindowTexts>(*ui_, texts_);
  ConnectHandlers();

  placer_.RestorePlacement();
  // Ten ticks a second; each one hands the engine's current object to the driver.
  timer1_.setInterval(100);
  connect(&timer1_, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
  timer1_.start();
}

// The core's parts that reach this window go with it.
TMainForm::~TMainForm() { core_.DetachPorts(); }

void TMainForm::ConnectHandlers() {
  // Wraps each member handler in Guarded and connects it with this window as context.
  auto on = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
    connect(sender, signal, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  // Each button shares its handler with a menu item: BitBtn1 with Start test, and BitBtn2 with
  // Stop.
  on(ui_->BitBtn1, &QAbstractButton::clicked, &TMainForm::BitBtn1Click);
  on(ui_->Starttest1, &QAction::triggered, &TMainForm::BitBtn1Click);
  on(ui_->BitBtn2, &QAbstractButton::clicked, &TMainForm::BitBtn2Click);
  on(ui_->Stop1, &QAction::triggered, &TMainForm::BitBtn2Click);
  on(ui_->BitBtn4, &QAbstractButton::clicked, &TMainForm::BitBtn4Click);
  on(ui_->Exit1, &QAction::triggered, &TMainForm::Exit1Click);
  on(ui_->Addfolder1, &QAction::triggered, &TMainForm::Addfolder1Click);
  on(ui_->BitBtn3, &QAbstractButton::clicked, &TMainForm::BitBtn3Click);
  on(ui_->Deletefolder1, &QAction::triggered, &TMainForm::Deletefolder1Click);
  on(ui_->Saveoptionsasdefault1, &QAction::triggered, &TMainForm::Saveoptionsasdefault1Click);
  on(ui_->Loadoptions1, &QAction::triggered, &TMainForm::Loadoptions1Click);
  on(ui_->Saveoptionsas1, &QAction::triggered, &TMainForm::Saveoptionsas1Click);
  on(ui_->Contents1, &QAction::triggered, &TMainForm::Contents1Click);
  on(ui_->theWeb1, &QAction::triggered, &TMainForm::theWeb1Click);
  on(ui_->About2, &QAction::triggered, &TMainForm::About2Click);
  windowTexts_->LanguageItems().OnChoice(this, [this](LanguageId id) { SetLanguage(id); });
  on(ui_->PageControl1, &QTabWidget::currentChanged, &TMainForm::PageControl1Change);
  on(ui_->PageControl2, &QTabWidget::currentChanged, &TMainForm::PageControl2Change);
  on(ui_->BitBtn5, &QAbstractButton::clicked, &TMainForm::BitBtn5Click);
  // Without a tray service, no click handler is set.
  if (services_.tray) services_.tray->onActivated = Guarded([this] { RxTrayIcon1Click(); });
}

// ---- start-up and shutdown ----

void TMainForm::FormActivate() {
  // Starting with StopRequested set means a close before any scan is accepted without a question.
  options_.LocationPath.clear();
  state_.StopRequested = true;
  if (services_.tray) {
    services_.tray->Show(ButtonGlyphs::Application());
    services_.tray->SetToolTip(texts_.Text(TextRows::Title, options_.Language));
  }
  SetUpWindow();
  // The engine starts only after the settings and the texts are in place.
  core_.StartEngine();
  SetScanControls(false);
  helpFile_ = WindowTexts::HelpFile(services_.folder, options_.Language);
  state_.StopRequested = true;
  LayoutWindow();
  repaint();
  PlaySoundEvent(SoundEvent::Init);
  // Only the first argument is used. The scan runs only when the engine is available and the path
  // is a regular file, and FinishPendingClose then completes any close asked for during the scan.
  if (!services_.arguments.isEmpty()) options_.LocationPath = services_.arguments.first();
  if (core_.EngineAvailable() && IsExistingFile(options_.LocationPath)) {
    core_.Driver().ScanSingleFile(options_.LocationPath);
    FinishPendingClose();
  }
}

void TMainForm::SetUpWindow() {
  // The process list's platform family comes with the process manager.
  options_.Language = Languages::English;
  findingsGrid_->ClearFindings();
  tree_->BuildDriveNodes(services_.volumes->Drives());
  OptionsFile::ApplyOptionDefaults(options_);
  // Folders read from the file go through AddFolderIfNew, so ones already in the tree are not
  // repeated.
  OptionsFile::LoadOptions(OptionsFile::kSettingsFile, options_, [this](const QByteArray& folder) {
    tree_->AddFolderIfNew(folder);
  });
  windowTexts_->CheckLanguageItem(options_.Language);
  // The text table is filled before ApplyTexts reads from it.
  texts_.FillTextTable();
  windowTexts_->ApplyTexts(options_.Language);
  optionsPage_->ShowOptions();
  if (services_.loadSoundScheme) services_.loadSoundScheme();
}

void TMainForm::SetLanguage(LanguageId id) {
  options_.Language = id;
  windowTexts_->CheckLanguageItem(id);
  windowTexts_->ApplyTexts(id);
  // The help file follows the language, so Contents opens the one for the chosen language.
  helpFile_ = WindowTexts::HelpFile(services_.folder, id);
}

bool TMainForm::FormCloseQuery() {
  // A set StopRequested lets the close through without asking. Otherwise the user is asked whether
  // to stop, and answering no keeps the window open.
  if (state_.StopRequested) return true;
  if (!services_.prompts->AskYesNo(Prompts::Icon::Warning,
                                   texts_.Text(TextRows::Title, options_.Language),
                                   texts_.Text(TextRows::StopQuestion, options_.Language)))
    return false;
  core_.Driver().Stop();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* e) {
  // closed_ marks a close already decided by FormClose, FinishPendingClose or Exit1Click, so the
  // window only saves its placement and closes.
  if (closed_) {
    placer_.SavePlacement();
    e->accept();
    return;
  }
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  // Stop above only asks the scan to end. While the scan is still running, the close is refused
  // and closeAfterScan_ is left for FinishPendingClose.
  if (core_.Driver().IsScanning()) {
    // The engine may be on the stack below us: finish closing once the scan has unwound.
    closeAfterScan_ = true;
    e->ignore();
    return;
  }
  // Placement is saved before FormClose ends the run.
  placer_.SavePlacement();
  e->accept();
  FormClose();
}

void TMainForm::FinishPendingClose() {
  // Runs once per request: the flag is cleared first, and closed_ is set so the close() below
  // takes the short path in closeEvent.
  if (!closeAfterScan_) return;
  closeAfterScan_ = false;
  closed_ = true;
  FormClose();
  close();
}

void TMainForm::FormClose() {
  closed_ = true;
  // The 500 ms pause lets the exit sound play before the engine stops and the program ends.
  if (options_.SoundEffects) {
    PlaySoundEvent(SoundEvent::Exit);
    QThread::msleep(500);
  }
  state_.StopRequested = true;
  // The timer is stopped before the engine, so no later tick reaches the driver after StopEngine.
  timer1_.stop();
  core_.StopEngine();
  EndProcess();
}

void TMainForm::Exit1Click() {
  state_.StopRequested = true;
  // closed_ is set before close(), so closeEvent accepts without asking and skips FormClose and
  // its exit sound.
  closed_ = true;
  EndProcess();
  close();
}

void TMainForm::EndProcess() {
  // RunScanner connects ProcessEnded to ending the event loop.
  if (services_.tray) services_.tray->Hide();
  // Ends this process's run only; other copies and other users' scanners are not ours to end.
  emit ProcessEnded();
}

// ---- scan commands ----

void TMainForm::BitBtn1Click() {
  // Ignored while the engine is unavailable or a scan is already running; a close requested during
  // the scan is carried out by FinishPendingClose after StartTest returns.
  if (!core_.EngineAvailable() || core_.Driver().IsScanning()) return;
  core_.Driver().StartTest();
  FinishPendingClose();
}

void TMainForm::BitBtn2Click() { core_.Driver().Stop(); }

void TMainForm::BitBtn4Click() { core_.Driver().TogglePause(); }

void TMainForm::Timer1Timer() { core_.Driver().Timer1Timer(engineInfo_.currentObject); }

// ---- layout ----

void TMainForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  placer_.FitToFrame();
  LayoutWindow();
}

// With a 640 by 480 frame, half is 320 and the status bar is 624 wide, with a 519-wide panel.
// PageControl1 is 636 by 432 and the tree 550 by 384. The left boxes are 308 wide; the right boxes
// sit at x 314 and are 308 wide. StringGrid1 is 620 by 257, and StringGrid2 is 616 by 277 with a
// first column of 380. GroupBox3 sits at y 286, the link at 155, 330 and the update button at 180,
// 300.
void TMainForm::LayoutWindow() {
  // The designed arithmetic works on the outer size of the window.
  const QRect frame = frameGeometry();
  const int w = frame.width();
  const int h = frame.height();
  const int half = w / 2;
  // std::max keeps these widths at zero rather than negative when the frame is very narrow.
  ui_->StatusBar->setFixedWidth(std::max(0, w - 16));
  statusPanel_->setFixedWidth(std::max(0, w - 121));
  ui_->PageControl1->resize(w - 4, h - 48);
  ui_->TreeView1->resize(w - 90, h - 96);
  for (QWidget* left : {static_cast<QWidget*>(ui_->GroupBox1), static_cast<QWidget*>(ui_->RadioGroup2),
                        static_cast<QWidget*>(ui_->Panel1), static_cast<QWidget*>(ui_->GroupBox4)})
    left->resize(half - 12, left->height());
  for (QWidget* right : {static_cast<QWidget*>(ui_->RadioGroup1), static_cast<QWidget*>(ui_->GroupBox2),
                         static_cast<QWidget*>(ui_->Panel2), static_cast<QWidget*>(ui_->GroupBox5)})
    right->setGeometry(half - 6, right->y(), half - 12, right->height());
  ui_->StringGrid1->resize(w - 20, h - 223);
  findingsColumns_->SetGridWidth(w - 20);
  // PageControl2 takes the size of PageControl1's current page.
  ui_->PageControl2->resize(ui_->PageControl1->currentWidget()->size());
  ui_->StringGrid2->resize(w - 24, h - 203);
  ui_->StringGrid2->setColumnWidth(0, w - 260);
  ui_->GroupBox3->setGeometry(ui_->GroupBox3->x(), h - 194, w - 24, ui_->GroupBox3->height());
  ui_->ASLink1->move((w - 330) / 2, h - 150);
  ui_->BitBtn5->move((w - 280) / 2, h - 180);
  ui_->Label21->resize(w - 44, ui_->Label21->height());
  if (windowTexts_) windowTexts_->FitTexts();
}

void TMainForm::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  placer_.FitToFrame();
}

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  placer_.FitToFrame();
}

void TMainForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // A window manager that keeps the inside where it was asked sends no move once it has framed
  // the window; the window is framed by the time it is activated.
  if (e->type() == QEvent::ActivationChange) placer_.FitToFrame();
  if (e->type() != QEvent::WindowStateChange) return;
  placer_.FitToFrame();
  if (isMinimized()) {
    // The taskbar shows the application title while minimized.
    const QString& title = scanView_->ApplicationTitle();
    // An empty application title from the scan view falls back to the title text.
    setWindowTitle(title.isEmpty() ? texts_.Text(TextRows::Title, options_.Language) : title);
    // Only the tray icon is left, where there is a tray to hold it.
    if (services_.tray && services_.tray->IsAvailable()) QTimer::singleShot(0, this, &QWidget::hide);
  } else {
    // Once restored, the window shows its fixed caption again.
    setWindowTitle(ScannerCaption());
  }
}

void TMainForm::RxTrayIcon1Click() {
  showNormal();
  raise();
  activateWindow();
}

// ---- tabs, help, about ----

bool TMainForm::TaskManagerInView() const {
  // True on the first inner tab of the Tools page, where the process list is.
  return ui_->PageControl1->currentIndex() == kToolsPage && ui_->PageControl2->currentIndex() == 0;
}

void TMainForm::PageControl1Change() {
  // Each time the process list comes into view, it is rebuilt and its first row selected.
  if (TaskManagerInView()) Refresh1Click();
  if (ui_->PageControl1->currentIndex() == kOptionsPage)
    optionsPage_->FollowPageLock(ui_->PageControl1->widget(kOptionsPage));
}

void TMainForm::PageControl2Change() {
  if (TaskManagerInView()) Refresh1Click();
}

void TMainForm::Contents1Click() {
  helpFile_ = WindowTexts::HelpFile(services_.folder, options_.Language);
  windowkit::ShowHelp(helpFile_, options_.Language, *services_.shell, *services_.prompts,
                      texts_.Text(TextRows::Title, options_.Language));
}

void TMainForm::theWeb1Click() { services_.shell->OpenUrl(MakerSite()); }

void TMainForm::About2Click() { aboutBox_->exec(); }

// ---- update launcher ----

void TMainForm::BitBtn5Click() {
  // The updater reports in its own log; a missing or failing one goes unnoticed here.
  if (services_.launcher)
    services_.launcher->Start(services_.folder.File("update"), {"auto"}, services_.folder.Path());
}

void TMainForm::ASLink1Click() { services_.shell->OpenUrl(UpdatePage()); }

// ---- objects tree and options files ----

void TMainForm::Addfolder1Click() { AddFolder(false); }

void TMainForm::BitBtn3Click() { AddFolder(true); }

void TMainForm::AddFolder(bool refuseNetwork) {
  // A cancelled or empty choice changes nothing. The chosen folder becomes the next dialog's
  // starting point even if it is refused below.
  const std::optional<QString> chosen = services_.dialogs->ExistingFolder(lastFolder_);
  if (!chosen || chosen->isEmpty()) return;
  lastFolder_ = *chosen;
  // The tree and the volume service take the path as local 8-bit bytes.
  const QByteArray path = QFile::encodeName(*chosen);
  // Only the toolbar button, through BitBtn3Click, refuses folders on network volumes; the menu
  // item accepts them.
  if (refuseNetwork && services_.volumes->OnNetworkVolume(path)) return;
  tree_->AddFolderIfNew(path);
}

void TMainForm::Deletefolder1Click() { tree_->DeleteSelectedFolder(); }

void TMainForm::Saveoptionsasdefault1Click() {
  OptionsFile::SaveOptions("vyr32.ini", options_, tree_->UserFolders());
}

void TMainForm::Loadoptions1Click() {
  const std::optional<QString> chosen = services_.dialogs->OpenFile(kProfileFilter, QString());
  if (!chosen) return;
  const QString path = OptionsFile::WithProfileExtension(*chosen);
  // The profile path is passed as local bytes. Loaded folders are added to the tree, and the
  // texts, the language check and the options page are then redrawn from the new options.
  OptionsFile::LoadOptions(QFile::encodeName(path).toStdString(), options_,
                           [this](const QByteArray& folder) { tree_->AddFolderIfNew(folder); });
  windowTexts_->ApplyTexts(options_.Language);
  windowTexts_->CheckLanguageItem(options_.Language);
  optionsPage_->ShowOptions();
}

void TMainForm::Saveoptionsas1Click() {
  const std::optional<QString> chosen = services_.dialogs->SaveFile(kProfileFilter, QString());
  if (!chosen) return;
  const QString path = OptionsFile::WithProfileExtension(*chosen);
  OptionsFile::SaveOptions(QFile::encodeName(path).toStdString(), options_, tree_->UserFolders());
}

// ---- process manager ----

void TMainForm::BuildProcessPanel() {
  // Each menu item and each cell change of the panel comes back through these members, which call
  // the panel.
  processPanel_ = std::make_unique<ProcessPanel>(
      ui_->StringGrid2, ui_->Label21, this,
      ProcessPanel::Services{*services_.processes, *services_.events, *services_.prompts,
                             core_.Sounds(), texts_, options_},
      ProcessPanel::Handlers{[this] { Terminateprocess1Click(); }, [this] { Refresh1Click(); },
                             [this](int row) { StringGrid2SelectCell(row); }});
}

void TMainForm::RefreshProcessList() { processPanel_->RefreshList(); }

void TMainForm::StringGrid2SelectCell(int row) { processPanel_->SelectRow(row); }

void TMainForm::Terminateprocess1Click() { processPanel_->TerminateSelected(); }

void TMainForm::Refresh1Click() { processPanel_->Refresh(); }

// ---- findings grid commands ----

void TMainForm::BuildFindingsGrid() {
  // The grid's menu, its delete and copy items and its cell changes come back through these
  // members, which call the grid.
  findingsGrid_ = std::make_unique<FindingsGrid>(
      ui_->StringGrid1, this, core_.FileDeletion(), *services_.dialogs,
      FindingsGrid::Handlers{[this] { PopupMenu2Popup(); }, [this] { Deletfile1Click(); },
                             [this] { Copyfiel1Click(); },
                             [this](int row) { StringGrid1SelectCell(row); }});
}

void TMainForm::StringGrid1SelectCell(int row) { findingsGrid_->SelectRow(row); }

void TMainForm::PopupMenu2Popup() { findingsGrid_->UpdateMenu(); }

void TMainForm::Deletfile1Click() {
  // Only the Changed outcome is reported; every other outcome ends silently.
  if (findingsGrid_->DeleteSelected() != Deletion::Outcome::Changed) return;
  services_.prompts->ShowError(texts_.Text(TextRows::Title, options_.Language),
                               Message(MessageText::FileChangedNotDeleted, options_.Language));
}

void TMainForm::Copyfiel1Click() { findingsGrid_->CopySelected(); }

}  // namespace scanner

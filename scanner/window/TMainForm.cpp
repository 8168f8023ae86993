#include "scanner/window/TMainForm.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStorageInfo>
#include <QThread>
#include <QTime>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "common/window/HelpPages.h"
#include "platform/FileCopy.h"
#include "platform/HandlerGuard.h"
#include "platform/VyrApplication.h"
#include "scanner/scan/ReportFile.h"
#include "scanner/window/ButtonGlyphs.h"
#include "scanner/window/FindingsColumns.h"
#include "scanner/window/FocusedShortcut.h"
#include "scanner/window/MessageTexts.h"
#include "scanner/window/WindowPlacement.h"
#include "platform/ProfileFile.h"
#include "common/MakerSite.h"
#include "scanner/window/OptionsFile.h"
#include "scanner/engine/EngineCallbacks.h"
#include "ui_TMainForm.h"

namespace scanner {

namespace {
constexpr int kReportsPage = 2;
constexpr int kOptionsPage = 1;
constexpr int kToolsPage = 3;
const QString kProfileFilter = QStringLiteral("Profiles (*.prf)");

bool IsExistingFile(const QByteArray& path) {
  struct stat st {};
  return !path.isEmpty() && stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

TMainForm::TMainForm(ScannerServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      ui_(std::make_unique<Ui::TMainForm>()),
      report_(std::make_unique<ReportFile>(options_, state_, counters_, engineInfo_,
                                           services_.folder, texts_, services_.formats,
                                           *services_.clock)) {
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
  ui_->ASLink1->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(UpdatePage().toString()));
  connect(ui_->ASLink1, &QLabel::linkActivated, this, Guarded([this] { ASLink1Click(); }));

  FindingsView& findingsView = *this;
  SoundEventPlayer& sounds = *this;
  ScanView& view = *this;
  tree_ = std::make_unique<ObjectsTree>(ui_->TreeView1, state_.StopRequested);
  optionsPage_ = std::make_unique<OptionsPage>(*ui_, options_);
  ScanObjects& objects = *tree_;
  findings_ = std::make_unique<Findings>(state_, counters_, options_, findingsView, *report_,
                                         sounds, texts_);
  form2_ = std::make_unique<TForm2>(texts_, options_, this);
  aboutBox_ = std::make_unique<TAboutBox>(texts_, options_, engineInfo_, *services_.shell, this);
  treatment_ = std::make_unique<Treatment>(
      options_, services_.infection ? *services_.infection : *form2_, sounds);
  deletion_ = std::make_unique<Deletion>(*services_.processes, *services_.registry, state_,
                                         services_.formats, *services_.clock,
                                         services_.removeFile);
  driver_ = std::make_unique<ScanDriver>(ScanServices{
      *services_.engine, options_, state_, counters_, marks_, view, objects, *findings_,
      *treatment_, *report_, *services_.prompts, sounds, *services_.volumes, *services_.session,
      *services_.events, *services_.clock, texts_});

  // Nothing can scan until the engine has started.
  ui_->BitBtn1->setEnabled(false);
  ui_->Starttest1->setEnabled(false);
  ui_->BitBtn2->setEnabled(false);
  ui_->BitBtn4->setEnabled(false);
  ui_->Stop1->setEnabled(false);
  BuildFindingsMenu();
  BuildProcessMenu();
  windowTexts_ = std::make_unique<WindowTexts>(*ui_, texts_);
  ConnectHandlers();

  RestorePlacement();
  timer1_.setInterval(100);
  connect(&timer1_, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
  timer1_.start();
}

TMainForm::~TMainForm() {
  if (EngineCallbacks::Host() == driver_.get()) EngineCallbacks::SetHost(nullptr);
}

void TMainForm::ConnectHandlers() {
  auto on = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
    connect(sender, signal, this, Guarded([this, handler] { (this->*handler)(); }));
  };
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
  if (services_.tray) services_.tray->onActivated = Guarded([this] { RxTrayIcon1Click(); });
}

// ---- start-up and shutdown ----

void TMainForm::FormActivate() {
  options_.LocationPath.clear();
  state_.StopRequested = true;
  if (services_.tray) {
    services_.tray->Show(ButtonGlyphs::Application());
    services_.tray->SetToolTip(texts_.Text(TextRows::Title, options_.Language));
  }
  SetUpWindow();
  StartEngine();
  SetScanControls(false);
  helpFile_ = WindowTexts::HelpFile(services_.folder, options_.Language);
  state_.StopRequested = true;
  LayoutWindow();
  repaint();
  PlaySoundEvent(SoundEvent::Init);
  if (!services_.arguments.isEmpty()) options_.LocationPath = services_.arguments.first();
  if (engineAvailable_ && IsExistingFile(options_.LocationPath)) {
    driver_->ScanSingleFile(options_.LocationPath);
    FinishPendingClose();
  }
}

void TMainForm::SetUpWindow() {
  // The process list's platform family comes with the process manager.
  options_.Language = Languages::English;
  ClearFindings();
  tree_->BuildDriveNodes(services_.volumes->Drives());
  OptionsFile::ApplyOptionDefaults(options_);
  OptionsFile::LoadOptions(OptionsFile::kSettingsFile, options_, [this](const QByteArray& folder) {
    tree_->AddFolderIfNew(folder);
  });
  windowTexts_->CheckLanguageItem(options_.Language);
  texts_.FillTextTable();
  windowTexts_->ApplyTexts(options_.Language);
  optionsPage_->ShowOptions();
  if (services_.loadSoundScheme) services_.loadSoundScheme();
}

void TMainForm::SetLanguage(LanguageId id) {
  options_.Language = id;
  windowTexts_->CheckLanguageItem(id);
  windowTexts_->ApplyTexts(id);
  helpFile_ = WindowTexts::HelpFile(services_.folder, id);
}

void TMainForm::StartEngine() {
  const QString error = services_.loadEngine ? services_.loadEngine() : QString();
  if (!error.isEmpty()) {
    engineAvailable_ = false;
    services_.prompts->ShowError(texts_.Text(TextRows::Title, options_.Language), error);
    return;
  }
  engineAvailable_ = true;
  EngineCallbacks::SetHost(driver_.get());
  engineInfo_ = services_.engine->EngineStart();
}

bool TMainForm::FormCloseQuery() {
  if (state_.StopRequested) return true;
  if (!services_.prompts->AskYesNo(Prompts::Icon::Warning,
                                   texts_.Text(TextRows::Title, options_.Language),
                                   texts_.Text(TextRows::StopQuestion, options_.Language)))
    return false;
  driver_->Stop();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* e) {
  if (closed_) {
    SavePlacement();
    e->accept();
    return;
  }
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  if (driver_->IsScanning()) {
    // The engine may be on the stack below us: finish closing once the scan has unwound.
    closeAfterScan_ = true;
    e->ignore();
    return;
  }
  SavePlacement();
  e->accept();
  FormClose();
}

void TMainForm::FinishPendingClose() {
  if (!closeAfterScan_) return;
  closeAfterScan_ = false;
  closed_ = true;
  FormClose();
  close();
}

void TMainForm::FormClose() {
  closed_ = true;
  if (options_.SoundEffects) {
    PlaySoundEvent(SoundEvent::Exit);
    QThread::msleep(500);
  }
  state_.StopRequested = true;
  timer1_.stop();
  engineInfo_.currentObject = nullptr;
  EngineCallbacks::SetHost(nullptr);
  if (engineAvailable_) services_.engine->UnLoadEngine();
  EndProcess();
}

void TMainForm::Exit1Click() {
  state_.StopRequested = true;
  closed_ = true;
  EndProcess();
  close();
}

void TMainForm::EndProcess() {
  if (services_.tray) services_.tray->Hide();
  // Ends this process's run only; other copies and other users' scanners are not ours to end.
  emit ProcessEnded();
}

// ---- scan commands ----

void TMainForm::BitBtn1Click() {
  if (!engineAvailable_ || driver_->IsScanning()) return;
  driver_->StartTest();
  FinishPendingClose();
}

void TMainForm::BitBtn2Click() { driver_->Stop(); }

void TMainForm::BitBtn4Click() { driver_->TogglePause(); }

void TMainForm::Timer1Timer() { driver_->Timer1Timer(engineInfo_.currentObject); }

// ---- layout ----

void TMainForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  FitToFrame();
  LayoutWindow();
}

void TMainForm::LayoutWindow() {
  // The designed arithmetic works on the outer size of the window.
  const QRect frame = frameGeometry();
  const int w = frame.width();
  const int h = frame.height();
  const int half = w / 2;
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
  FitToFrame();
}

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  FitToFrame();
}

void TMainForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // A window manager that keeps the inside where it was asked sends no move once it has framed
  // the window; the window is framed by the time it is activated.
  if (e->type() == QEvent::ActivationChange) FitToFrame();
  if (e->type() != QEvent::WindowStateChange) return;
  FitToFrame();
  if (isMinimized()) {
    // The taskbar shows the application title while minimized.
    setWindowTitle(applicationTitle_.isEmpty() ? texts_.Text(TextRows::Title, options_.Language)
                                               : applicationTitle_);
    // Only the tray icon is left, where there is a tray to hold it.
    if (services_.tray && services_.tray->IsAvailable()) QTimer::singleShot(0, this, &QWidget::hide);
  } else {
    setWindowTitle(QStringLiteral("VYR v1.30a for Win32"));
  }
}

void TMainForm::RxTrayIcon1Click() {
  showNormal();
  raise();
  activateWindow();
}

// ---- tabs, help, about ----

QList<QWidget*> TMainForm::LockedOptionControls() const {
  return {ui_->CheckBox1,  ui_->CheckBox2,  ui_->CheckBox3,  ui_->CheckBox4,  ui_->CheckBox5,
          ui_->CheckBox6,  ui_->CheckBox7,  ui_->CheckBox8,  ui_->CheckBox9,  ui_->CheckBox10,
          ui_->CheckBox12, ui_->CheckBox13, ui_->CheckBox14, ui_->RadioGroup1, ui_->RadioGroup2};
}

bool TMainForm::TaskManagerInView() const {
  return ui_->PageControl1->currentIndex() == kToolsPage && ui_->PageControl2->currentIndex() == 0;
}

void TMainForm::PageControl1Change() {
  if (TaskManagerInView()) Refresh1Click();
  if (ui_->PageControl1->currentIndex() != kOptionsPage) return;
  QWidget* page = ui_->PageControl1->widget(kOptionsPage);
  const QList<QWidget*> controls = LockedOptionControls();
  if (!page->isEnabled() && lockState_ != 2) {
    savedEnabled_.clear();
    for (QWidget* c : controls) {
      savedEnabled_.append(c->isEnabledTo(page));  // its own flag, not the page's
      c->setEnabled(false);
    }
    lockState_ = 2;
  } else if (page->isEnabled() && lockState_ == 2) {
    for (int i = 0; i < controls.size(); ++i) controls[i]->setEnabled(savedEnabled_.value(i));
    lockState_ = 1;
  }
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

// ---- window placement, kept in the settings file ----
// The settings keep the outer rectangle. Qt sizes the inside, and the window manager's frame is
// known only once it has framed the window: until then the window is placed as if it had none,
// and then placed again on the frame it got.

QMargins TMainForm::FrameMargins() const {
  return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

void TMainForm::PlaceOuter(const QRect& outer, const QMargins& frame) {
  if (frame.isNull()) {
    // Not framed yet: the window manager puts the frame's corner where move() asks.
    resize(outer.size());
    move(outer.topLeft());
    return;
  }
  // Framed: the inside, placed as such (move() would convert with a frame Qt may not know yet).
  setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()),
                    WindowPlacement::InnerSize(outer.size(), frame)));
}

void TMainForm::ApplyMinimum(const QMargins& frame) {
  minimumFrame_ = frame;
  setMinimumSize(WindowPlacement::MinimumInner(frame));
}

void TMainForm::FitToFrame() {
  const QMargins frame = FrameMargins();
  if (frame != minimumFrame_) ApplyMinimum(frame);
  // A maximized window is placed once it is back to its normal state.
  if (!placementPending_ || frame.isNull() ||
      (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
    return;
  placementPending_ = false;
  PlaceOuter(placedOuter_, frame);
}

void TMainForm::RestorePlacement() {
  const ProfileSnapshot settings = ProfileSnapshot::Read(OptionsFile::kSettingsFile);
  std::optional<QRect> saved;
  if (settings.HasSection("TMainForm")) {
    const int width = settings.Int("TMainForm", "Width", 0);
    const int height = settings.Int("TMainForm", "Height", 0);
    if (width > 0 && height > 0)
      saved = QRect(settings.Int("TMainForm", "Left", WindowPlacement::kFirstStart.x()),
                    settings.Int("TMainForm", "Top", WindowPlacement::kFirstStart.y()), width,
                    height);
  }
  const QRect wanted = saved.value_or(WindowPlacement::kFirstStart);
  const QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  placedOuter_ = WindowPlacement::OuterToShow(saved, screen ? screen->availableGeometry() : QRect());
  placementPending_ = true;
  const QMargins frame = FrameMargins();
  ApplyMinimum(frame);
  PlaceOuter(placedOuter_, frame);
  if (saved && settings.Int("TMainForm", "Maximized", 0) == 1) setWindowState(Qt::WindowMaximized);
}

void TMainForm::SavePlacement() {
  try {
    const bool normal = !isMaximized() && !isMinimized();
    // Still maximized as restored: the normal place is the one restored, not yet on its frame.
    const QRect outer = placementPending_ && !normal
                            ? placedOuter_
                            : WindowPlacement::Outer(normal ? geometry() : normalGeometry(),
                                                     FrameMargins());
    ProfileEditor settings = ProfileEditor::Open(OptionsFile::kSettingsFile);
    settings.WriteString("TMainForm", "Left", std::to_string(outer.x()));
    settings.WriteString("TMainForm", "Top", std::to_string(outer.y()));
    settings.WriteString("TMainForm", "Width", std::to_string(outer.width()));
    settings.WriteString("TMainForm", "Height", std::to_string(outer.height()));
    settings.WriteString("TMainForm", "Maximized", isMaximized() ? "1" : "0");
    settings.Save();
  } catch (const std::exception&) {
    // A window place that cannot be kept must not stop the program from closing.
  }
}

// ---- ScanView ----

void TMainForm::ShowStatusPath(const QByteArray& path) {
  ShowStatusText(QFile::decodeName(path));
}

void TMainForm::ShowStatusText(const QString& text) {
  const QFontMetrics metrics(statusPanel_->font());
  statusPanel_->setText(metrics.elidedText(text, Qt::ElideMiddle, statusPanel_->width() - 4));
  statusPanel_->setToolTip(text);
}

void TMainForm::RepaintStatus() { statusPanel_->repaint(); }

void TMainForm::ShowCounters(const ScanCounters& c, std::int64_t elapsedMs, unsigned fields) {
  auto show = [fields](unsigned field, QLabel* label, std::int32_t value) {
    if (fields & field) label->setText(QString::number(value));
  };
  show(Folders, ui_->Label13, c.Folders);
  show(Files, ui_->Label12, c.Files);
  show(Archives, ui_->Label14, c.Archives);
  show(Viruses, ui_->Label16, c.Viruses);
  show(VirusBodies, ui_->Label17, c.VirusBodies);
  show(Suspicious, ui_->Label18, c.Suspicious);
  show(Disinfected, ui_->Label19, c.Disinfected);
  show(Deleted, ui_->Label20, c.Deleted);
  if (fields & ScanTime)
    ui_->Label15->setText(services_.formats.FormatDuration(elapsedMs));
}

void TMainForm::SetScanControls(bool scanning) {
  const bool canScan = !scanning && engineAvailable_;
  ui_->BitBtn1->setEnabled(canScan);
  ui_->Starttest1->setEnabled(canScan);
  ui_->BitBtn2->setEnabled(scanning);
  ui_->BitBtn4->setEnabled(scanning);
  ui_->Stop1->setEnabled(scanning);
  ui_->BitBtn3->setEnabled(!scanning);
  ui_->Addfolder1->setEnabled(!scanning);
  ui_->Deletefolder1->setEnabled(!scanning);
  ui_->File1->menuAction()->setEnabled(!scanning);
  ui_->Test1->menuAction()->setEnabled(!scanning);
  ui_->Language1->menuAction()->setEnabled(!scanning);
  ui_->Help1->menuAction()->setEnabled(!scanning);
  // A disabled tab keeps its tab selectable; only its page is disabled.
  ui_->PageControl1->widget(kOptionsPage)->setEnabled(!scanning);
  ui_->PageControl1->widget(kToolsPage)->setEnabled(!scanning);
}

void TMainForm::SetPauseControls(bool paused) {
  ui_->BitBtn1->setEnabled(false);
  ui_->BitBtn2->setEnabled(true);
  ui_->BitBtn4->setEnabled(true);
  ui_->Stop1->setEnabled(true);
  ui_->Test1->menuAction()->setEnabled(paused);
  ui_->Help1->menuAction()->setEnabled(paused);
  ui_->PageControl1->widget(kToolsPage)->setEnabled(paused);
}

void TMainForm::SetApplicationTitle(const QString& title) {
  applicationTitle_ = title;
  if (VyrApplication* app = VyrApplication::Instance()) app->SetTitle(title);
  if (isMinimized()) setWindowTitle(title);
}

void TMainForm::SetApplicationHint(const QString& hint) {
  applicationHint_ = hint;
  if (services_.tray) services_.tray->SetToolTip(hint);
}

void TMainForm::ShowReportsTab() { ui_->PageControl1->setCurrentIndex(kReportsPage); }

void TMainForm::Beep() { QApplication::beep(); }

// ---- objects tree and options files ----

void TMainForm::Addfolder1Click() { AddFolder(false); }

void TMainForm::BitBtn3Click() { AddFolder(true); }

void TMainForm::AddFolder(bool refuseNetwork) {
  const std::optional<QString> chosen = services_.dialogs->ExistingFolder(lastFolder_);
  if (!chosen || chosen->isEmpty()) return;
  lastFolder_ = *chosen;
  const QByteArray path = QFile::encodeName(*chosen);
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

// ---- findings list commands ----

void TMainForm::BuildProcessMenu() {
  // The process grid's commands; the process manager gives them their work.
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* terminate = popupMenu1_->addAction(QStringLiteral("Terminate process"));
  terminate->setObjectName(QStringLiteral("Terminateprocess1"));
  terminate->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  terminate->setShortcutContext(Qt::WidgetShortcut);
  QAction* refresh = popupMenu1_->addAction(QStringLiteral("Refresh"));
  refresh->setObjectName(QStringLiteral("Refresh1"));
  refresh->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  refresh->setShortcutContext(Qt::WidgetShortcut);
  ui_->StringGrid2->addAction(terminate);
  ui_->StringGrid2->addAction(refresh);
  // Ctrl+T is also "Start test"; on the focused grid it terminates.
  new FocusedShortcut(ui_->StringGrid2, terminate);
  connect(terminate, &QAction::triggered, this, Guarded([this] { Terminateprocess1Click(); }));
  connect(refresh, &QAction::triggered, this, Guarded([this] { Refresh1Click(); }));
  QTableWidget* grid = ui_->StringGrid2;
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
    popupMenu1_->exec(grid->viewport()->mapToGlobal(pos));
  });
  connect(grid, &QTableWidget::currentCellChanged, this,
          [this](int row) { StringGrid2SelectCell(row + 1); });
  grid->verticalHeader()->setDefaultSectionSize(16);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (const auto& [column, width] : {std::pair{0, 94}, {1, 91}, {2, 64}, {3, 132}})
    grid->setColumnWidth(column, width);
  grid->setRowCount(1);
}

void TMainForm::RefreshProcessList() {
  // A rebuild asked for while one runs (events are processed as the list grows) is not nested.
  if (refreshingProcesses_) return;
  refreshingProcesses_ = true;
  QTableWidget* grid = ui_->StringGrid2;
  grid->clearContents();
  grid->setRowCount(1);
  processRows_ = BuildProcessRows(*services_.processes);
  for (int i = 0; i < processRows_.size(); ++i) {
    const ProcessRow& p = processRows_[i];
    if (i > 0) grid->setRowCount(i + 1);
    const QString cells[] = {p.name, p.threads, p.priority, p.type};
    for (int c = 0; c < 4; ++c) grid->setItem(i, c, new QTableWidgetItem(cells[c]));
    services_.events->ProcessEvents();
  }
  refreshingProcesses_ = false;
}

void TMainForm::StringGrid2SelectCell(int row) {
  selectedProcessRow_ = row;
  if (row >= 1 && row <= processRows_.size())
    ui_->Label21->setText(QFile::decodeName(processRows_[row - 1].programPath));
}

void TMainForm::Terminateprocess1Click() {
  const int row = selectedProcessRow_;
  if (row >= 1 && row <= processRows_.size()) {
    const ProcessRow process = processRows_[row - 1];
    const QString title = texts_.Text(TextRows::Title, options_.Language);
    if (services_.prompts->AskYesNo(
            Prompts::Icon::Question, title,
            QStringLiteral("Process: --> ") + process.name +
                QStringLiteral("\n\r\n\rTerminateProcess \n\r"))) {
      // The id may name another process by now: terminate only the one the user chose.
      if (!StillSameProcess(*services_.processes, process))
        services_.prompts->ShowError(title, Message(MessageText::ProcessEnded, options_.Language)
                                                .arg(process.name)
                                                .arg(process.pid));
      else if (!services_.processes->Terminate(process.pid))
        services_.prompts->ShowError(
            title, Message(MessageText::ProcessNotTerminated, options_.Language)
                       .arg(process.name)
                       .arg(process.pid));
    }
  }
  PlaySoundEvent(SoundEvent::KillProcess);
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 200) {
    services_.events->ProcessEvents();
    QThread::msleep(10);
  }
  Refresh1Click();
}

void TMainForm::Refresh1Click() {
  // Every rebuild of the list selects its first row again.
  RefreshProcessList();
  selectedProcessRow_ = 1;
}

void TMainForm::BuildFindingsMenu() {
  popupMenu2_ = new QMenu(this);
  popupMenu2_->setObjectName(QStringLiteral("PopupMenu2"));
  QAction* deleteFile = popupMenu2_->addAction(QStringLiteral("Delete file"));
  deleteFile->setObjectName(QStringLiteral("Deletfile1"));
  QAction* copyFile = popupMenu2_->addAction(QStringLiteral("Copy file"));
  copyFile->setObjectName(QStringLiteral("Copyfiel1"));
  connect(deleteFile, &QAction::triggered, this, Guarded([this] { Deletfile1Click(); }));
  connect(copyFile, &QAction::triggered, this, Guarded([this] { Copyfiel1Click(); }));
  QTableWidget* grid = ui_->StringGrid1;
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
    Guarded([this] { PopupMenu2Popup(); })();
    popupMenu2_->exec(grid->viewport()->mapToGlobal(pos));
  });
  connect(grid, &QTableWidget::currentCellChanged, this,
          [this](int row) { StringGrid1SelectCell(row + 1); });
}

int TMainForm::GridRowCount() const { return ui_->StringGrid1->rowCount() + 1; }

QString TMainForm::Cell(int row, int column) const {
  const QTableWidgetItem* item = ui_->StringGrid1->item(row - 1, column);
  return item ? item->text() : QString();
}

QByteArray TMainForm::ObjectBytes(int row) const {
  const QTableWidgetItem* item = ui_->StringGrid1->item(row - 1, 0);
  return item ? item->data(Qt::UserRole).toByteArray() : QByteArray();
}

void TMainForm::StringGrid1SelectCell(int row) { selectedRow_ = row; }

bool TMainForm::MayDeleteRow(int row) const {
  return row >= 1 && row < GridRowCount() - 1 && !ObjectBytes(row).isEmpty() &&
         Cell(row, 2).isEmpty();
}

void TMainForm::PopupMenu2Popup() {
  QAction* deleteFile = popupMenu2_->findChild<QAction*>(QStringLiteral("Deletfile1"));
  QAction* copyFile = popupMenu2_->findChild<QAction*>(QStringLiteral("Copyfiel1"));
  deleteFile->setEnabled(false);
  copyFile->setEnabled(false);
  if (selectedRow_ == 0 || selectedRow_ >= GridRowCount()) return;
  deleteFile->setEnabled(!ObjectBytes(selectedRow_).isEmpty() && Cell(selectedRow_, 2).isEmpty());
  copyFile->setEnabled(!ObjectBytes(selectedRow_).isEmpty());
}

void TMainForm::Deletfile1Click() {
  const int row = selectedRow_;
  if (!MayDeleteRow(row)) return;
  if (deletion_->DeleteNowOrAtRestart(ObjectBytes(row)))
    ui_->StringGrid1->item(row - 1, 2)->setText(QStringLiteral("Deleted"));
}

void TMainForm::Copyfiel1Click() {
  const int row = selectedRow_;
  if (row == 0 || row >= GridRowCount()) return;
  const QByteArray object = ObjectBytes(row);
  if (Cell(row, 1) == QStringLiteral("Pack") || object.isEmpty()) return;
  const std::optional<QString> chosen =
      services_.dialogs->SaveFile(QString(), QFile::decodeName(object));
  if (!chosen) return;
  CopyFileNoOverwrite(object, QFile::encodeName(*chosen));  // a failed copy says nothing
}

// ---- FindingsView ----

void TMainForm::ClearFindings() {
  ui_->StringGrid1->clearContents();
  ui_->StringGrid1->setRowCount(1);
  ui_->StringGrid1->setToolTip(QStringLiteral("0"));
}

void TMainForm::AppendFinding(const QByteArray& object, const QString& status,
                              const QString& action) {
  QTableWidget* grid = ui_->StringGrid1;
  const int row = grid->rowCount() - 1;  // the empty row below the last line
  auto* objectItem = new QTableWidgetItem(QFile::decodeName(object));
  objectItem->setData(Qt::UserRole, object);  // the path's own bytes, for the commands
  grid->setItem(row, 0, objectItem);
  grid->setItem(row, 1, new QTableWidgetItem(status));
  grid->setItem(row, 2, new QTableWidgetItem(action));
  grid->setRowCount(row + 2);
}

void TMainForm::SetFindingsHint(const QString& hint) { ui_->StringGrid1->setToolTip(hint); }

void TMainForm::PlaySoundEvent(SoundEvent event) {
  if (options_.SoundEffects && services_.sounds) services_.sounds->PlaySoundEvent(event);
}

}  // namespace scanner

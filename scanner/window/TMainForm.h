#pragma once

#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "common/window/FirstActivation.h"
#include "scanner/scan/ScannerCore.h"
#include "scanner/window/FindingsGrid.h"
#include "scanner/window/ObjectsTree.h"
#include "scanner/window/OptionsPage.h"
#include "scanner/window/ProcessPanel.h"
#include "scanner/window/ScannerServices.h"
#include "scanner/window/TAboutBox.h"
#include "scanner/window/TForm2.h"
#include "scanner/window/TextTable.h"
#include "scanner/window/WindowPlacer.h"
#include "scanner/window/WindowScanView.h"
#include "scanner/window/WindowTexts.h"

class QLabel;
class QMenu;

namespace scanner {

class FindingsColumns;
namespace Ui {
class TMainForm;
}

// The scanner's main window. It shows what the scan core reports (its scan view, findings grid,
// objects tree and infection dialog are the core's ports) and hands the user's commands to it;
// the scan logic itself lives in the core.
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // `core` and `texts` are the program's and outlive the window.
  TMainForm(ScannerServices services, ScannerCore& core, TextTable& texts,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  ObjectsTree& Tree() { return *tree_; }
  ScanOptions& Options() { return options_; }
  const ScanState& State() const { return state_; }
  const ScanCounters& Counters() const { return core_.Counters(); }
  bool StartupDone() const { return firstActivation_.Done(); }
  bool EngineAvailable() const { return core_.EngineAvailable(); }
  const EngineStartResult& EngineInfo() const { return engineInfo_; }
  // The application title as the scan sets it (shown in the window title while minimized).
  const QString& ApplicationTitle() const { return scanView_->ApplicationTitle(); }
  const QString& ApplicationHint() const { return scanView_->ApplicationHint(); }

  // Handlers, by their control names. FormActivate is the start-up sequence, which the first
  // activation runs once.
  void FormActivate();
  bool FormCloseQuery();
  void FormClose();
  void Exit1Click();
  void EndProcess();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn4Click();
  void Addfolder1Click();
  void BitBtn3Click();
  void Deletefolder1Click();
  void Saveoptionsasdefault1Click();
  void Loadoptions1Click();
  void Saveoptionsas1Click();
  void StringGrid1SelectCell(int row);
  void PopupMenu2Popup();
  void Deletfile1Click();
  void Copyfiel1Click();
  TForm2& InfectionDialog() { return *form2_; }
  QMenu* PopupMenu2() const { return findingsGrid_->Menu(); }
  void Timer1Timer();
  void LayoutWindow();
  void SetScanControls(bool scanning) { scanView_->SetScanControls(scanning); }
  void PageControl1Change();
  void PageControl2Change();
  void Contents1Click();
  // The Language items: English1Click, Russian1Click, Ukraine1Click.
  void SetLanguage(LanguageId id);
  void theWeb1Click();
  void About2Click();
  void RxTrayIcon1Click();
  void RefreshProcessList();
  void StringGrid2SelectCell(int row);
  void Terminateprocess1Click();
  void Refresh1Click();
  void BitBtn5Click();
  void ASLink1Click();
  // The help page of a language, beside the program.
  const QByteArray& HelpFilePath() const { return helpFile_; }
  TAboutBox& AboutBox() { return *aboutBox_; }
  int OptionLockState() const { return optionsPage_->LockState(); }

 signals:
  // The program has ended its run; main leaves its event loop.
  void ProcessEnded();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  // The events play only while sounds are on.
  void PlaySoundEvent(SoundEvent event) { core_.Sounds().PlaySoundEvent(event); }

  void SetUpWindow();
  bool TaskManagerInView() const;
  void BuildFindingsGrid();
  void BuildProcessPanel();
  // The folder picker, then the duplicate test; `refuseNetwork` refuses folders on network
  // volumes.
  void AddFolder(bool refuseNetwork);
  void ConnectHandlers();
  void FinishPendingClose();

  ScannerServices services_;
  ScannerCore& core_;
  // The core's shared parts, by the names the handlers use.
  ScanOptions& options_;
  ScanState& state_;
  EngineStartResult& engineInfo_;
  TextTable& texts_;
  std::unique_ptr<Ui::TMainForm> ui_;
  QLabel* statusPanel_ = nullptr;
  FindingsColumns* findingsColumns_ = nullptr;
  // The window's place, kept in the settings file's "TMainForm" section.
  WindowPlacer placer_;
  QTimer timer1_;

  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TAboutBox> aboutBox_;
  std::unique_ptr<ObjectsTree> tree_;
  std::unique_ptr<OptionsPage> optionsPage_;
  std::unique_ptr<WindowTexts> windowTexts_;
  QByteArray helpFile_;
  QString lastFolder_ = QStringLiteral("/");
  std::unique_ptr<WindowScanView> scanView_;
  std::unique_ptr<FindingsGrid> findingsGrid_;
  std::unique_ptr<ProcessPanel> processPanel_;
  windowkit::FirstActivation firstActivation_{*this, [this] { FormActivate(); }};
  bool closeAfterScan_ = false;
  bool closed_ = false;
};

}  // namespace scanner

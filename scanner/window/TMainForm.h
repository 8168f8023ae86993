#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QTimer>
#include <memory>

#include "common/window/FirstActivation.h"
#include "scanner/scan/Deletion.h"
#include "scanner/scan/Findings.h"
#include "scanner/window/TForm2.h"
#include "scanner/scan/ScanDriver.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"
#include "scanner/scan/ScanState.h"
#include "scanner/scan/Treatment.h"
#include "scanner/window/ObjectsTree.h"
#include "scanner/window/OptionsPage.h"
#include "scanner/window/ProcessList.h"
#include "scanner/window/ScannerServices.h"
#include "scanner/window/TAboutBox.h"
#include "scanner/window/TextTable.h"
#include "scanner/window/WindowTexts.h"

class QLabel;
class QMenu;
class QTreeWidgetItem;

namespace scanner {

class FindingsColumns;
namespace Ui {
class TMainForm;
}

// The scanner's main window. It shows what the scan driver reports and hands the user's
// commands to it; the scan logic itself lives in the driver.
class TMainForm : public QMainWindow,
                  private ScanView,
                  private FindingsView,
                  private SoundEventPlayer {
  Q_OBJECT
 public:
  explicit TMainForm(ScannerServices services, QWidget* parent = nullptr);
  ~TMainForm() override;

  ObjectsTree& Tree() { return *tree_; }
  ScanOptions& Options() { return options_; }
  const ScanState& State() const { return state_; }
  const ScanCounters& Counters() const { return counters_; }
  bool StartupDone() const { return firstActivation_.Done(); }
  bool EngineAvailable() const { return engineAvailable_; }
  const EngineStartResult& EngineInfo() const { return engineInfo_; }
  // The application title as the scan sets it (shown in the window title while minimized).
  const QString& ApplicationTitle() const { return applicationTitle_; }
  const QString& ApplicationHint() const { return applicationHint_; }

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
  QMenu* PopupMenu2() const { return popupMenu2_; }
  void Timer1Timer();
  void LayoutWindow();
  void SetScanControls(bool scanning) override;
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
  int OptionLockState() const { return lockState_; }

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
  // ScanView
  void ShowStatusPath(const QByteArray& path) override;
  void ShowStatusText(const QString& text) override;
  void RepaintStatus() override;
  void ShowCounters(const ScanCounters& counters, std::int64_t elapsedMs,
                    unsigned fields) override;
  void SetPauseControls(bool paused) override;
  void SetApplicationTitle(const QString& title) override;
  void SetApplicationHint(const QString& hint) override;
  void ShowReportsTab() override;
  void Beep() override;
  // FindingsView
  void ClearFindings() override;
  void AppendFinding(const QByteArray& object, const QString& status,
                     const QString& action) override;
  void SetFindingsHint(const QString& hint) override;
  // SoundEventPlayer: the events play only while sounds are on.
  void PlaySoundEvent(SoundEvent event) override;

  void SetUpWindow();
  QList<QWidget*> LockedOptionControls() const;
  bool TaskManagerInView() const;
  void RestorePlacement();
  void SavePlacement();
  QMargins FrameMargins() const;
  void PlaceOuter(const QRect& outer, const QMargins& frame);
  // The designed smallest outer size, as an inside size for this frame.
  void ApplyMinimum(const QMargins& frame);
  // Once the window manager has framed the window: the designed minimum and the restored place
  // on the outer frame.
  void FitToFrame();
  void BuildFindingsMenu();
  void BuildProcessMenu();
  // The grid's rows as the findings list counts them: 0 is the header.
  int GridRowCount() const;
  QString Cell(int row, int column) const;
  QByteArray ObjectBytes(int row) const;
  bool MayDeleteRow(int row) const;
  // The folder picker, then the duplicate test; `refuseNetwork` refuses folders on network
  // volumes.
  void AddFolder(bool refuseNetwork);
  void StartEngine();
  void ConnectHandlers();
  void FinishPendingClose();

  ScannerServices services_;
  std::unique_ptr<Ui::TMainForm> ui_;
  QLabel* statusPanel_ = nullptr;
  FindingsColumns* findingsColumns_ = nullptr;
  // The outer rectangle restored at start, and whether it still waits for the window's frame.
  QRect placedOuter_;
  bool placementPending_ = false;
  QMargins minimumFrame_;
  QTimer timer1_;

  ScanOptions options_;
  ScanState state_;
  ScanCounters counters_;
  VirusMarks marks_{};
  TextTable texts_;
  std::unique_ptr<ScanReport> report_;
  std::unique_ptr<Findings> findings_;
  std::unique_ptr<Treatment> treatment_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<TAboutBox> aboutBox_;
  std::unique_ptr<Deletion> deletion_;
  std::unique_ptr<ObjectsTree> tree_;
  std::unique_ptr<OptionsPage> optionsPage_;
  std::unique_ptr<WindowTexts> windowTexts_;
  QByteArray helpFile_;
  QString lastFolder_ = QStringLiteral("/");
  QMenu* popupMenu1_ = nullptr;
  QMenu* popupMenu2_ = nullptr;
  int selectedRow_ = 0;
  // Option lock: each locked control's own enabled flag, and 0 start, 2 locked, 1 unlocked.
  QList<bool> savedEnabled_;
  int lockState_ = 0;
  // The process grid's rows (row r of the grid is entry r - 1) and the row last selected.
  QList<ProcessRow> processRows_;
  int selectedProcessRow_ = 1;
  bool refreshingProcesses_ = false;
  std::unique_ptr<ScanDriver> driver_;

  EngineStartResult engineInfo_;
  bool engineAvailable_ = false;
  windowkit::FirstActivation firstActivation_{*this, [this] { FormActivate(); }};
  bool closeAfterScan_ = false;
  bool closed_ = false;
  QString applicationTitle_;
  QString applicationHint_;
};

}  // namespace scanner

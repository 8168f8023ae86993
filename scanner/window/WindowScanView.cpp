/*
 * Carries out the scan core's ScanView port on the main window's widgets. Status text is elided
 * into the status label, counters go to the Reports tab labels that a bit mask selects, and
 * buttons, menus and pages are enabled according to the scan or pause state. The title and hint
 * are kept here and passed on to the application object and the tray.
 */
#include "scanner/window/WindowScanView.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>

#include "platform/VyrApplication.h"
#include "scanner/scan/ScannerCore.h"
#include "scanner/window/MainWindowPages.h"
#include "ui_TMainForm.h"

namespace scanner {

WindowScanView::WindowScanView(QWidget& window, Ui::TMainForm& ui, QLabel& statusPanel,
                               const ScannerCore& core, TrayIcon* tray, const UserFormats& formats)
    : window_(window),
      ui_(ui),
      statusPanel_(statusPanel),
      core_(core),
      tray_(tray),
      formats_(formats) {}

void WindowScanView::ShowStatusPath(const QByteArray& path) {
  ShowStatusText(QFile::decodeName(path));
}

void WindowScanView::ShowStatusText(const QString& text) {
  const QFontMetrics metrics(statusPanel_.font());
  // Eliding in the middle keeps both the start and the file name of a long path visible. The full
  // text stays in the tooltip.
  statusPanel_.setText(metrics.elidedText(text, Qt::ElideMiddle, statusPanel_.width() - 4));
  statusPanel_.setToolTip(text);
}

void WindowScanView::RepaintStatus() { statusPanel_.repaint(); }

void WindowScanView::ShowCounters(const ScanCounters& c, std::int64_t elapsedMs,
                                  unsigned fields) {
  // Only labels whose bit is set in `fields` are rewritten, and the others keep their previous
  // text. For example, fields = Files | ScanTime updates Label12 and Label15 only.
  auto show = [fields](unsigned field, QLabel* label, std::int32_t value) {
    if (fields & field) label->setText(QString::number(value));
  };
  show(Folders, ui_.Label13, c.Folders);
  show(Files, ui_.Label12, c.Files);
  show(Archives, ui_.Label14, c.Archives);
  show(Viruses, ui_.Label16, c.Viruses);
  show(VirusBodies, ui_.Label17, c.VirusBodies);
  show(Suspicious, ui_.Label18, c.Suspicious);
  show(Disinfected, ui_.Label19, c.Disinfected);
  show(Deleted, ui_.Label20, c.Deleted);
  if (fields & ScanTime) ui_.Label15->setText(formats_.FormatDuration(elapsedMs));
}

void WindowScanView::SetScanControls(bool scanning) {
  // Start stays disabled while idle too if the engine is unavailable. Stop and Pause follow
  // `scanning` alone.
  const bool canScan = !scanning && core_.EngineAvailable();
  ui_.BitBtn1->setEnabled(canScan);
  ui_.Starttest1->setEnabled(canScan);
  ui_.BitBtn2->setEnabled(scanning);
  ui_.BitBtn4->setEnabled(scanning);
  ui_.Stop1->setEnabled(scanning);
  ui_.BitBtn3->setEnabled(!scanning);
  ui_.Addfolder1->setEnabled(!scanning);
  ui_.Deletefolder1->setEnabled(!scanning);
  ui_.File1->menuAction()->setEnabled(!scanning);
  ui_.Test1->menuAction()->setEnabled(!scanning);
  ui_.Language1->menuAction()->setEnabled(!scanning);
  ui_.Help1->menuAction()->setEnabled(!scanning);
  // A disabled tab keeps its tab selectable; only its page is disabled.
  ui_.PageControl1->widget(kOptionsPage)->setEnabled(!scanning);
  ui_.PageControl1->widget(kToolsPage)->setEnabled(!scanning);
}

void WindowScanView::SetPauseControls(bool paused) {
  // Start stays off whether paused or not. Pausing opens only the Test and Help menus and the
  // Tools page, and resuming closes them again.
  ui_.BitBtn1->setEnabled(false);
  ui_.BitBtn2->setEnabled(true);
  ui_.BitBtn4->setEnabled(true);
  ui_.Stop1->setEnabled(true);
  ui_.Test1->menuAction()->setEnabled(paused);
  ui_.Help1->menuAction()->setEnabled(paused);
  ui_.PageControl1->widget(kToolsPage)->setEnabled(paused);
}

void WindowScanView::SetApplicationTitle(const QString& title) {
  applicationTitle_ = title;
  if (VyrApplication* app = VyrApplication::Instance()) app->SetTitle(title);
  // The title reaches the window caption only while minimized, but it is always stored for
  // ApplicationTitle.
  if (window_.isMinimized()) window_.setWindowTitle(title);
}

void WindowScanView::SetApplicationHint(const QString& hint) {
  applicationHint_ = hint;
  // The hint is stored even without a tray, so ApplicationHint still returns it.
  if (tray_) tray_->SetToolTip(hint);
}

void WindowScanView::ShowReportsTab() { ui_.PageControl1->setCurrentIndex(kReportsPage); }

void WindowScanView::Beep() { QApplication::beep(); }

}  // namespace scanner

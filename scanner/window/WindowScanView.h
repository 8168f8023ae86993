#pragma once

#include <QString>

#include "platform/TrayIcon.h"
#include "platform/UserFormats.h"
#include "scanner/scan/ScanPorts.h"

class QLabel;
class QWidget;
class ScannerCore;

namespace scanner {

namespace Ui {
class TMainForm;
}

// What the scan shows in the main window: the status bar, the counters of the Reports tab, the
// controls a scan enables and disables, the application's title and hint (with the tray's tip).
class WindowScanView : public ScanView {
 public:
  // `tray` may be null; the rest outlives this object.
  WindowScanView(QWidget& window, Ui::TMainForm& ui, QLabel& statusPanel, const ScannerCore& core,
                 TrayIcon* tray, const UserFormats& formats);

  // The application title as the scan sets it (shown in the window title while minimized).
  const QString& ApplicationTitle() const { return applicationTitle_; }
  const QString& ApplicationHint() const { return applicationHint_; }

  void ShowStatusPath(const QByteArray& path) override;
  void ShowStatusText(const QString& text) override;
  void RepaintStatus() override;
  void ShowCounters(const ScanCounters& counters, std::int64_t elapsedMs,
                    unsigned fields) override;
  void SetScanControls(bool scanning) override;
  void SetPauseControls(bool paused) override;
  void SetApplicationTitle(const QString& title) override;
  void SetApplicationHint(const QString& hint) override;
  void ShowReportsTab() override;
  void Beep() override;

 private:
  QWidget& window_;
  Ui::TMainForm& ui_;
  QLabel& statusPanel_;
  const ScannerCore& core_;
  TrayIcon* tray_;
  const UserFormats& formats_;
  QString applicationTitle_;
  QString applicationHint_;
};

}  // namespace scanner

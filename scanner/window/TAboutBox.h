#pragma once

#include <QDialog>
#include <QMargins>
#include <memory>

#include "scanner/engine/DetectionEngine.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"

class ShellOpen;
namespace Ui {
class TAboutBox;
}

// The About box: product, version with the engine's kernel, and the number of known viruses.
class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  TAboutBox(const ScanTexts& texts, const ScanOptions& options, const EngineStartResult& engine,
            ShellOpen& shell, QWidget* parent = nullptr);
  ~TAboutBox() override;

  // Puts the version and the viruses line on, in the language in force.
  void FormActivate();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Centred on the screen, on the frame the window manager gave it once that is known.
  void CentreOnScreen();
  void CentreOnNewFrame();

  std::unique_ptr<Ui::TAboutBox> ui_;
  QMargins centredFrame_;
  const ScanTexts& texts_;
  const ScanOptions& options_;
  const EngineStartResult& engine_;
};

#pragma once

#include <QDialog>
#include <memory>

#include "scanner/engine/DetectionEngine.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"

class ShellOpen;

namespace scanner {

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

 private:
  std::unique_ptr<Ui::TAboutBox> ui_;
  const ScanTexts& texts_;
  const ScanOptions& options_;
  const EngineStartResult& engine_;
};

}  // namespace scanner

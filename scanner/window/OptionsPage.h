#pragma once

#include <QObject>

#include "scanner/scan/ScanOptions.h"

class QButtonGroup;

namespace scanner {

namespace Ui {
class TMainForm;
}

// The "Options" tab: every control writes its field of ScanOptions at once, and ShowOptions
// puts the fields back on the controls.
class OptionsPage : public QObject {
  Q_OBJECT
 public:
  OptionsPage(Ui::TMainForm& ui, ScanOptions& options, QObject* parent = nullptr);

  void ShowOptions();

 private:
  void ConnectHandlers();
  void ApplyEnablingRules();

  Ui::TMainForm& ui_;
  ScanOptions& options_;
  QButtonGroup* fileTypes_;
  QButtonGroup* actions_;
};

}  // namespace scanner

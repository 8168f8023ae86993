#pragma once

#include <QList>
#include <QObject>

#include "scanner/scan/ScanOptions.h"

class QButtonGroup;
class QWidget;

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
  // As the page comes into view: a page a scan has disabled locks its option controls, each
  // keeping its own enabled flag, and the page enabled again gives them their flags back.
  void FollowPageLock(QWidget* page);
  // 0 before the first lock, 2 locked, 1 unlocked again.
  int LockState() const { return lockState_; }

 private:
  void ConnectHandlers();
  void ApplyEnablingRules();
  QList<QWidget*> LockedOptionControls() const;

  Ui::TMainForm& ui_;
  ScanOptions& options_;
  QButtonGroup* fileTypes_;
  QButtonGroup* actions_;
  QList<bool> savedEnabled_;
  int lockState_ = 0;
};

}  // namespace scanner

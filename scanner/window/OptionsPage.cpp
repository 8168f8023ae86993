/*
 * Binds the Options tab's widgets to a shared ScanOptions. Handlers connected once in the
 * constructor copy each user change into its field at once. ShowOptions copies all fields back to
 * the widgets with signals blocked, so that this copy does not write back. ApplyEnablingRules
 * greys out controls whose parent option is off, and FollowPageLock saves and restores the option
 * controls' own enabled flags while a scan disables the page.
 */
#include "scanner/window/OptionsPage.h"

#include <QButtonGroup>
#include <QSignalBlocker>

#include "platform/HandlerGuard.h"
#include "ui_TMainForm.h"

namespace scanner {

namespace {
// Checks item `value - 1`; a value outside the group's range leaves no item checked.
void CheckItem(QButtonGroup* group, int value) {
  // An exclusive group cannot uncheck its checked button, so exclusivity is lifted while the
  // states are set. For example, FileMask 2 checks id 1, while 0 or 5 checks nothing.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) {
    const QSignalBlocker block(b);
    b->setChecked(group->id(b) == value - 1);
  }
  group->setExclusive(true);
}

void Show(QAbstractButton* box, bool ticked) {
  const QSignalBlocker block(box);
  box->setChecked(ticked);
}
}  // namespace

OptionsPage::OptionsPage(Ui::TMainForm& ui, ScanOptions& options, QObject* parent)
    : QObject(parent),
      ui_(ui),
      options_(options),
      fileTypes_(new QButtonGroup(this)),
      actions_(new QButtonGroup(this)) {
  // Button ids are 0-based while FileMask and InfectedAction are 1-based; the handlers and
  // CheckItem convert between them.
  const QList<QAbstractButton*> types = {ui_.RadioGroup1Item0, ui_.RadioGroup1Item1,
                                         ui_.RadioGroup1Item2, ui_.RadioGroup1Item3};
  for (int i = 0; i < types.size(); ++i) fileTypes_->addButton(types[i], i);
  const QList<QAbstractButton*> policies = {ui_.RadioGroup2Item0, ui_.RadioGroup2Item1,
                                            ui_.RadioGroup2Item2, ui_.RadioGroup2Item3,
                                            ui_.RadioGroup2Item4};
  for (int i = 0; i < policies.size(); ++i) actions_->addButton(policies[i], i);
  ConnectHandlers();
}

void OptionsPage::ConnectHandlers() {
  // Each box stores its tick in its field at once; some then apply their enabling rule.
  auto box = [this](QAbstractButton* control, bool ScanOptions::*field, bool rules) {
    connect(control, &QAbstractButton::clicked, this, Guarded([this, control, field, rules] {
              options_.*field = control->isChecked();
              if (rules) ApplyEnablingRules();
            }));
  };
  box(ui_.CheckBox1, &ScanOptions::TestFiles, false);
  box(ui_.CheckBox2, &ScanOptions::TestArchives, false);
  box(ui_.CheckBox3, &ScanOptions::TestSectors, false);
  box(ui_.CheckBox4, &ScanOptions::TestMemory, false);
  box(ui_.CheckBox5, &ScanOptions::HeuristicAnalyser, true);
  box(ui_.CheckBox6, &ScanOptions::RedundantScan, true);
  box(ui_.CheckBox7, &ScanOptions::HeuristicComExe, false);
  box(ui_.CheckBox8, &ScanOptions::HeuristicMacro, false);
  box(ui_.CheckBox9, &ScanOptions::HeuristicVbsBat, false);
  box(ui_.CheckBox10, &ScanOptions::SoundEffects, false);
  box(ui_.CheckBox14, &ScanOptions::DiskRevisor, false);
  box(ui_.CheckBox12, &ScanOptions::ReportFile, true);
  box(ui_.CheckBox11, &ScanOptions::UseProxy, true);
  // "Append file" is shown inverted: ticked means a new report is appended.
  connect(ui_.CheckBox13, &QAbstractButton::clicked, this,
          Guarded([this] { options_.ReportOverride = !ui_.CheckBox13->isChecked(); }));
  // idClicked fires only on a user click, not on the checks CheckItem makes in code.
  connect(fileTypes_, &QButtonGroup::idClicked, this,
          [this](int id) { options_.FileMask = id + 1; });
  connect(actions_, &QButtonGroup::idClicked, this,
          [this](int id) { options_.InfectedAction = id + 1; });
  // textEdited fires only on typing, whereas textChanged on Edit2 also fires on setText, which
  // ShowOptions blocks.
  connect(ui_.Edit1, &QLineEdit::textEdited, this,
          [this](const QString& text) { options_.ReportFileName = text; });
  connect(ui_.Edit2, &QLineEdit::textChanged, this,
          [this](const QString& text) { options_.ProxyServer = text; });
  connect(ui_.SpinEdit1, &QSpinBox::valueChanged, this,
          [this](int value) { options_.ProxyPort = static_cast<std::uint16_t>(value); });
}

void OptionsPage::ShowOptions() {
  Show(ui_.CheckBox1, options_.TestFiles);
  Show(ui_.CheckBox2, options_.TestArchives);
  Show(ui_.CheckBox3, options_.TestSectors);
  Show(ui_.CheckBox4, options_.TestMemory);
  CheckItem(fileTypes_, options_.FileMask);
  CheckItem(actions_, options_.InfectedAction);
  Show(ui_.CheckBox5, options_.HeuristicAnalyser);
  Show(ui_.CheckBox6, options_.RedundantScan);
  Show(ui_.CheckBox7, options_.HeuristicComExe);
  Show(ui_.CheckBox8, options_.HeuristicMacro);
  Show(ui_.CheckBox9, options_.HeuristicVbsBat);
  Show(ui_.CheckBox10, options_.SoundEffects);
  Show(ui_.CheckBox14, options_.DiskRevisor);
  Show(ui_.CheckBox12, options_.ReportFile);
  Show(ui_.CheckBox13, !options_.ReportOverride);
  Show(ui_.CheckBox11, options_.UseProxy);
  {
    const QSignalBlocker block(ui_.Edit1);
    ui_.Edit1->setText(options_.ReportFileName);
  }
  {
    const QSignalBlocker block(ui_.Edit2);
    ui_.Edit2->setText(options_.ProxyServer);
  }
  {
    // The spin edit cannot show 0; the field keeps what was read.
    const QSignalBlocker block(ui_.SpinEdit1);
    // Without the blocker, the value clamped by the spin edit would be written back into
    // ProxyPort.
    ui_.SpinEdit1->setValue(options_.ProxyPort);
  }
  // Show does not emit clicked, so the enabling rules are applied once here for the whole page.
  ApplyEnablingRules();
}

void OptionsPage::ApplyEnablingRules() {
  ui_.CheckBox6->setEnabled(options_.HeuristicAnalyser);
  // With HeuristicAnalyser off, boxes 7 to 9 are disabled even when RedundantScan is on; disabled
  // boxes keep their ticks and their fields.
  const bool subOptions = options_.HeuristicAnalyser && options_.RedundantScan;
  ui_.CheckBox7->setEnabled(subOptions);
  ui_.CheckBox8->setEnabled(subOptions);
  ui_.CheckBox9->setEnabled(subOptions);
  ui_.CheckBox13->setEnabled(options_.ReportFile);
  ui_.Edit1->setEnabled(options_.ReportFile);
  ui_.Edit2->setEnabled(options_.UseProxy);
  ui_.SpinEdit1->setEnabled(options_.UseProxy);
}

QList<QWidget*> OptionsPage::LockedOptionControls() const {
  // Entry i of savedEnabled_ belongs to entry i of this list, so the order must stay the same
  // between a lock and its unlock.
  return {ui_.CheckBox1,  ui_.CheckBox2,  ui_.CheckBox3,  ui_.CheckBox4,  ui_.CheckBox5,
          ui_.CheckBox6,  ui_.CheckBox7,  ui_.CheckBox8,  ui_.CheckBox9,  ui_.CheckBox10,
          ui_.CheckBox12, ui_.CheckBox13, ui_.CheckBox14, ui_.RadioGroup1, ui_.RadioGroup2};
}

void OptionsPage::FollowPageLock(QWidget* page) {
  const QList<QWidget*> controls = LockedOptionControls();
  // Checking the state keeps a second call on a page that is still disabled from overwriting the
  // saved flags with all-false ones.
  if (!page->isEnabled() && lockState_ != 2) {
    savedEnabled_.clear();
    for (QWidget* c : controls) {
      savedEnabled_.append(c->isEnabledTo(page));  // its own flag, not the page's
      c->setEnabled(false);
    }
    lockState_ = 2;
  } else if (page->isEnabled() && lockState_ == 2) {
    // value(i) gives false for an index with no saved flag.
    for (int i = 0; i < controls.size(); ++i) controls[i]->setEnabled(savedEnabled_.value(i));
    lockState_ = 1;
  }
}

}  // namespace scanner

/*
 * Asks what to do with an infected object. AskInfection fills in the object and the virus name,
 * runs the dialog modally and returns the choice recorded by Answer. Button1 to Button3 answer
 * once with choice 0, 1 or 2. Button4 to Button6 give the same choices and also write a policy
 * into the caller's action variable, reached through a pointer that is set only while the dialog
 * runs.
 */
#include "scanner/window/TForm2.h"

#include <QFile>

#include "platform/FitFont.h"
#include "ui_TForm2.h"

namespace scanner {

namespace {
constexpr int kInfectedBy = 81;
constexpr int kCure = 82;
constexpr int kDelete = 83;
constexpr int kSkip = 84;
constexpr int kCureAll = 85;
constexpr int kDeleteAll = 86;
constexpr int kSkipAll = 87;
// Zero means the caller's action is left as it was.
constexpr std::int32_t kKeepPolicy = 0;
}  // namespace

TForm2::TForm2(const ScanTexts& texts, const ScanOptions& options, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TForm2>()), texts_(texts), options_(options) {
  ui_->setupUi(this);
  // System menu only, fixed border.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The size from the form file is fixed here, so the dialog cannot be resized.
  setFixedSize(size());
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { Answer(0, kKeepPolicy); });
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { Answer(1, kKeepPolicy); });
  connect(ui_->Button3, &QPushButton::clicked, this, [this] { Answer(2, kKeepPolicy); });
  connect(ui_->Button4, &QPushButton::clicked, this,
          [this] { Answer(0, InfectedActions::ReportOnly); });
  connect(ui_->Button5, &QPushButton::clicked, this,
          [this] { Answer(1, InfectedActions::DisinfectAll); });
  connect(ui_->Button6, &QPushButton::clicked, this,
          [this] { Answer(2, InfectedActions::DeleteAll); });
}

TForm2::~TForm2() = default;

int TForm2::AskInfection(const QByteArray& object, const QString& virusName,
                         std::uint8_t cureCode, std::int32_t& infectedAction) {
  ui_->Label1->setText(QFile::decodeName(object));
  ui_->Label1->setToolTip(QFile::decodeName(object));
  ui_->Label2->setText(virusName);
  // A cure code of 2 disables both cure answers.
  ui_->Button2->setEnabled(cureCode != 2);
  ui_->Button5->setEnabled(cureCode != 2);
  dialogChoice_ = 0;
  // The pointer is cleared again after exec, so a click outside AskInfection writes nothing.
  infectedAction_ = &infectedAction;
  exec();  // closing by the title bar or Escape leaves the choice at skip
  infectedAction_ = nullptr;
  return dialogChoice_;
}

void TForm2::Answer(int choice, std::int32_t policy) {
  dialogChoice_ = choice;
  // Button5, for example, returns 1 and sets the caller's action to DisinfectAll; Button2 returns
  // 1 and leaves the action unchanged.
  if (policy != kKeepPolicy && infectedAction_) *infectedAction_ = policy;
  accept();
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TForm2::FormActivate() {
  const LanguageId lang = options_.Language;
  ui_->Label3->setText(texts_.Text(kInfectedBy, lang));
  ui_->Button1->setText(texts_.Text(kSkip, lang));
  ui_->Button2->setText(texts_.Text(kCure, lang));
  ui_->Button3->setText(texts_.Text(kDelete, lang));
  ui_->Button4->setText(texts_.Text(kSkipAll, lang));
  ui_->Button5->setText(texts_.Text(kCureAll, lang));
  ui_->Button6->setText(texts_.Text(kDeleteAll, lang));
  FitFont::FitCaptions(*this);
}

}  // namespace scanner

#include "scheduler/window/TAboutBox.h"

#include "common/MakerSite.h"
#include "platform/FitFont.h"
#include "platform/ShellOpen.h"
#include "scheduler/window/SchedulerGlyphs.h"
#include "ui_TAboutBox.h"

TAboutBox::TAboutBox(ShellOpen& shell, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
  ui_->setupUi(this);
  setFixedSize(size());
  ui_->ProgramIcon->setPixmap(SchedulerGlyphs::Application().pixmap(64, 64));
  ui_->ASLink1->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(MakerSite().toString()));
  ui_->ASLink1->setTextFormat(Qt::RichText);
  FitFont::FitCaption(*ui_->ProductName);
  connect(ui_->ASLink1, &QLabel::linkActivated, this, [&shell] { shell.OpenUrl(MakerSite()); });
  connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::ShowVersion() {
  ui_->Version->setText(ui_->Version->text() + QLatin1Char(' ') +
                        QString::fromLatin1(kSchedulerVersion));
}

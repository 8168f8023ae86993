/*
 * Sets up the scheduler's About box from its designed form, using the common About-box setup with
 * the program's picture, link and OK button, and fits the product caption's font.
 */
#include "scheduler/window/TAboutBox.h"

#include "common/window/AboutBoxParts.h"
#include "platform/FitFont.h"
#include "scheduler/window/SchedulerGlyphs.h"
#include "ui_TAboutBox.h"

namespace sched {

TAboutBox::TAboutBox(ShellOpen& shell, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
  ui_->setupUi(this);
  windowkit::SetUpAboutBox(*this, *ui_->ProgramIcon, SchedulerGlyphs::Application(),
                           *ui_->ASLink1, *ui_->OKButton, shell);
  FitFont::FitCaption(*ui_->ProductName);
}

TAboutBox::~TAboutBox() = default;

// Each call appends again, so it is called once, from the window's one-time first activation.
void TAboutBox::ShowVersion() {
  ui_->Version->setText(ui_->Version->text() + QLatin1Char(' ') +
                        QString::fromLatin1(kSchedulerVersion));
}

}  // namespace sched

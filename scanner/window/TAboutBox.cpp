/*
 * Shows the About box. The constructor sets up the icon, the link and the OK button through the
 * shared helper. Each show rewrites the viruses line and the version line in the current language
 * from the engine result, which is held by reference and read anew each time.
 */
#include "scanner/window/TAboutBox.h"

#include "common/window/AboutBoxParts.h"
#include "scanner/window/ButtonGlyphs.h"
#include "ui_TAboutBox.h"

namespace scanner {

TAboutBox::TAboutBox(const ScanTexts& texts, const ScanOptions& options,
                     const EngineStartResult& engine, ShellOpen& shell, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TAboutBox>()),
      texts_(texts),
      options_(options),
      engine_(engine) {
  ui_->setupUi(this);
  windowkit::SetUpAboutBox(*this, *ui_->ProgramIcon, ButtonGlyphs::Application(), *ui_->ASLink1,
                           *ui_->OKButton, shell);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TAboutBox::FormActivate() {
  const LanguageId lang = options_.Language;
  ui_->Label1->setText(texts_.Text(57, lang) + QLatin1Char(' ') +
                       QString::number(engine_.virusesKnown));
  // With a kernel version of 5, this reads the title text followed by " (kernel v.5)".
  ui_->Version->setText(texts_.Text(TextRows::Title, lang) + QStringLiteral(" (kernel v.") +
                        QString::number(engine_.kernelVersion) + QLatin1Char(')'));
}

}  // namespace scanner

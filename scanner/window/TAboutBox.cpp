#include "scanner/window/TAboutBox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/ShellOpen.h"
#include "scanner/window/ButtonGlyphs.h"
#include "scanner/window/WindowPlacement.h"
#include "common/MakerSite.h"
#include "ui_TAboutBox.h"

TAboutBox::TAboutBox(const ScanTexts& texts, const ScanOptions& options,
                     const EngineStartResult& engine, ShellOpen& shell, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TAboutBox>()),
      texts_(texts),
      options_(options),
      engine_(engine) {
  ui_->setupUi(this);
  setFixedSize(size());
  ui_->ProgramIcon->setPixmap(ButtonGlyphs::Application().pixmap(64, 64));
  ui_->ASLink1->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(MakerSite().toString()));
  ui_->ASLink1->setTextFormat(Qt::RichText);
  connect(ui_->ASLink1, &QLabel::linkActivated, this, [&shell] { shell.OpenUrl(MakerSite()); });
  connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen();
  FormActivate();
}

void TAboutBox::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  CentreOnNewFrame();
}

void TAboutBox::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // A window manager that keeps the inside where it was asked sends no move: the box is framed
  // by the time it is activated.
  if (event->type() == QEvent::ActivationChange) CentreOnNewFrame();
}

void TAboutBox::CentreOnNewFrame() {
  // The window manager's frame is known only once it has framed the box.
  if (windowHandle() && windowHandle()->frameMargins() != centredFrame_) CentreOnScreen();
}

void TAboutBox::CentreOnScreen() {
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QWidget* owner = parentWidget() ? parentWidget()->window() : this;
  const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  centredFrame_ = frame;
  const QPoint corner = WindowPlacement::CentredCorner(size(), frame, screen->availableGeometry());
  if (frame.isNull())
    move(corner);  // not framed yet: the window manager puts the frame's corner there
  else  // framed: the inside, placed as such (move() would convert with a frame Qt may not know)
    setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), size()));
}

void TAboutBox::FormActivate() {
  const LanguageId lang = options_.Language;
  ui_->Label1->setText(texts_.Text(57, lang) + QLatin1Char(' ') +
                       QString::number(engine_.virusesKnown));
  ui_->Version->setText(texts_.Text(TextRows::Title, lang) + QStringLiteral(" (kernel v.") +
                        QString::number(engine_.kernelVersion) + QLatin1Char(')'));
}

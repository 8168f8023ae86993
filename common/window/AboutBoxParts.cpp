/*
 * Wires up an About box whose layout is already built. It fixes the box's size, sets a 64x64
 * picture, points the link at the maker's site through ShellOpen, closes the box on OK and
 * attaches a ScreenCentring.
 */
#include "common/window/AboutBoxParts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QIcon>
#include <QLabel>

#include "common/MakerSite.h"
#include "common/window/ScreenCentring.h"
#include "platform/ShellOpen.h"

namespace windowkit {

void SetUpAboutBox(QDialog& box, QLabel& picture, const QIcon& icon, QLabel& link,
                   QAbstractButton& ok, ShellOpen& shell) {
  box.setFixedSize(box.size());
  picture.setPixmap(icon.pixmap(64, 64));
  link.setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(MakerSite().toString()));
  link.setTextFormat(Qt::RichText);
  // The lambda holds `shell` by reference, so `shell` must outlive the box.
  QObject::connect(&link, &QLabel::linkActivated, &box, [&shell] { shell.OpenUrl(MakerSite()); });
  QObject::connect(&ok, &QAbstractButton::clicked, &box, &QDialog::accept);
  // Parented to the box, so it is deleted along with the box.
  new ScreenCentring(box);
}

}  // namespace windowkit

#pragma once

class QAbstractButton;
class QDialog;
class QIcon;
class QLabel;
class ShellOpen;

namespace windowkit {

// What both programs' About boxes do alike, once their layout is set up: they keep the size laid
// out, show the program's picture, put the maker's site behind the link, close on OK and stay
// centred on the screen.
void SetUpAboutBox(QDialog& box, QLabel& picture, const QIcon& icon, QLabel& link,
                   QAbstractButton& ok, ShellOpen& shell);

}  // namespace windowkit

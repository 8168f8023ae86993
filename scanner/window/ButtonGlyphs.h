#pragma once

#include <QIcon>

namespace scanner {

// The pictures of the main window's buttons, drawn by the program itself.
namespace ButtonGlyphs {
QIcon Start();
QIcon Stop();
QIcon Pause();
QIcon AddFolder();
// The program's own picture: window, tray and About box.
QIcon Application();
}  // namespace ButtonGlyphs

}  // namespace scanner

#pragma once

#include <QIcon>

// The pictures of the main window's buttons, drawn by the program itself.
namespace ButtonGlyphs {
QIcon Start();
QIcon Stop();
QIcon Pause();
QIcon AddFolder();
}  // namespace ButtonGlyphs

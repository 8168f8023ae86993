#pragma once

#include <QString>

namespace scanner {

// The main window's caption (the form file lays it out), also the application's title at start.
inline QString ScannerCaption() { return QStringLiteral("VYR v1.30a for Win32"); }

}  // namespace scanner

#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

#include "platform/FileDialogs.h"
#include "platform/ProgramLauncher.h"
#include "platform/ShellOpen.h"
#include "platform/TrayIcon.h"
#include "scanner/scan/InfectionPrompt.h"
#include "scanner/scan/ScannerCore.h"

namespace scanner {

// What the scanner program is built on: the scan core's services and the window's own. The
// program fills it with the real services, tests with fakes; none of it is owned by the window.
struct ScannerServices : ScanCoreServices {
  FileDialogs* dialogs = nullptr;
  // Reads the user's sound scheme for `sounds` (window set-up, last step).
  std::function<void()> loadSoundScheme;
  ShellOpen* shell = nullptr;
  // Starts the updater from the Tools tab.
  ProgramLauncher* launcher = nullptr;
  TrayIcon* tray = nullptr;
  // The infection question; the window's own dialog when none is given.
  InfectionPrompt* infection = nullptr;
  // The command-line arguments after the program name, as the bytes they were given in.
  QList<QByteArray> arguments;
};

}  // namespace scanner

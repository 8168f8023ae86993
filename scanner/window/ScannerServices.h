#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/FileDialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramLauncher.h"
#include "platform/Prompts.h"
#include "platform/Session.h"
#include "platform/ShellOpen.h"
#include "platform/TrayIcon.h"
#include "platform/UserFormats.h"
#include "platform/Volumes.h"
#include "platform/ProcessTable.h"
#include "platform/Registry.h"
#include "scanner/engine/DetectionEngine.h"
#include "scanner/scan/Deletion.h"
#include "scanner/scan/InfectionPrompt.h"

namespace scanner {

// What the scanner's main window is built on. The program fills it with the real services,
// tests with fakes; none of it is owned by the window.
struct ScannerServices {
  ProgramFolder folder;
  DetectionEngine* engine = nullptr;
  // Loads the engine library; returns an empty text or a message saying what is wrong.
  std::function<QString()> loadEngine;
  Prompts* prompts = nullptr;
  FileDialogs* dialogs = nullptr;
  SoundEventPlayer* sounds = nullptr;
  // Reads the user's sound scheme for `sounds` (window set-up, last step).
  std::function<void()> loadSoundScheme;
  const Volumes* volumes = nullptr;
  Session* session = nullptr;
  EventPump* events = nullptr;
  const Clock* clock = nullptr;
  ShellOpen* shell = nullptr;
  // Starts the updater from the Tools tab.
  ProgramLauncher* launcher = nullptr;
  TrayIcon* tray = nullptr;
  ProcessTable* processes = nullptr;
  Registry* registry = nullptr;
  // The infection question; the window's own dialog when none is given.
  InfectionPrompt* infection = nullptr;
  // How a file is removed; unlink when none is given.
  Deletion::RemoveFile removeFile;
  UserFormats formats;
  // The command-line arguments after the program name, as the bytes they were given in.
  QList<QByteArray> arguments;
};

}  // namespace scanner

#pragma once

#include <QByteArray>
#include <functional>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramLauncher.h"
#include "platform/Prompts.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/TrayIcon.h"
#include "platform/UserFormats.h"

namespace sched {

// What the scheduler reaches outside itself through; the program wires the real ones, tests
// fakes. None of it is owned by the program.
struct SchedulerServices {
  ProgramFolder folder;
  QByteArray programPath;  // the program file, for the autostart value
  quint64 handle = 0;      // how a console scanner addresses us: our process id
  const Clock* clock = nullptr;
  const UserFormats* formats = nullptr;
  ProgramLauncher* launcher = nullptr;
  Prompts* prompts = nullptr;
  FileDialogs* dialogs = nullptr;
  SoundEventPlayer* sounds = nullptr;
  // Reads the user's sound scheme for `sounds`.
  std::function<void()> loadSoundScheme;
  Registry* registry = nullptr;
  ShellOpen* shell = nullptr;
  TrayIcon* tray = nullptr;  // may be absent
};

}  // namespace sched

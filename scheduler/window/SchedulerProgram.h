#pragma once

#include <QObject>
#include <memory>

#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramLauncher.h"
#include "platform/Prompts.h"
#include "platform/Registry.h"
#include "platform/TrayIcon.h"
#include "platform/UserFormats.h"
#include "common/SoundEvent.h"
#include "scheduler/core/ConsoleScanner.h"
#include "scheduler/core/SchedulerLog.h"
#include "scheduler/core/SchedulerState.h"
#include "scheduler/core/TaskList.h"
#include "scheduler/core/TaskNoticeServer.h"
#include "scheduler/core/TaskRunner.h"
#include "scheduler/core/TaskStore.h"
#include "scheduler/window/TMainForm.h"

// What the scheduler reaches outside itself through; the program wires the real ones.
struct SchedulerServices {
  ProgramFolder folder;
  QByteArray programPath;  // the program file, for the autostart value
  quint64 handle = 0;      // how a console scanner addresses us: our process id
  const Clock* clock = nullptr;
  const UserFormats* formats = nullptr;
  ProgramLauncher* launcher = nullptr;
  Prompts* prompts = nullptr;
  SoundEventPlayer* sounds = nullptr;
  Registry* registry = nullptr;
  TrayIcon* tray = nullptr;  // may be absent
};

// The scheduler once it runs: the window, the store, the log, the list and the runner.
class SchedulerProgram : public QObject {
  Q_OBJECT
 public:
  explicit SchedulerProgram(const SchedulerServices& services);
  ~SchedulerProgram() override;

  // The start sequence: the console scanner's check, the settings, autostart, "Scheduler
  // started", the list, the notice socket and the timer. False when the program must end.
  bool Start();

  TMainForm& Form() { return *form_; }
  TaskRunner& Runner() { return *runner_; }
  const SchedulerState& State() const { return state_; }

 signals:
  void Ended();

 private:
  void End();
  void ShowFirstTime();

  SchedulerServices services_;
  SchedulerState state_;
  std::unique_ptr<TMainForm> form_;
  TaskStore store_;
  TaskList list_;
  SchedulerLog log_;
  ConsoleScanner scanner_;
  TaskNoticeServer notices_;
  std::unique_ptr<TaskRunner> runner_;
};

// The scheduler program: the application, the platform check, the one-copy guard, the real
// services and SchedulerProgram. main() only calls this.
int RunScheduler(int argc, char** argv);

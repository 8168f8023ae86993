#pragma once

#include <QObject>
#include <memory>

#include "scheduler/core/ConsoleScanner.h"
#include "scheduler/core/SchedulerLog.h"
#include "scheduler/core/SchedulerState.h"
#include "scheduler/core/TaskList.h"
#include "scheduler/core/TaskNoticeServer.h"
#include "scheduler/core/TaskRunner.h"
#include "scheduler/core/TaskStore.h"
#include "scheduler/window/SchedulerServices.h"
#include "scheduler/window/TMainForm.h"

namespace sched {

// The scheduler once it runs: the core, the window and the runner.
class SchedulerProgram : public QObject {
  Q_OBJECT
 public:
  explicit SchedulerProgram(const SchedulerServices& services);
  ~SchedulerProgram() override;

  // The window's creation, then the list for the notices, the notice socket, the timer and the
  // tray. False when the program must end.
  bool Start();

  TMainForm& Form() { return *form_; }
  TaskRunner& Runner() { return *runner_; }
  const SchedulerState& State() const { return state_; }

 signals:
  void Ended();

 private:
  SchedulerServices services_;
  SchedulerState state_;
  TaskStore store_;
  TaskList list_;
  SchedulerLog log_;
  ConsoleScanner scanner_;
  std::unique_ptr<TMainForm> form_;
  TaskNoticeServer notices_;
  std::unique_ptr<TaskRunner> runner_;
};

// The scheduler program: the application, the platform check, the one-copy guard, the real
// services and SchedulerProgram. main() only calls this.
int RunScheduler(int argc, char** argv);

}  // namespace sched

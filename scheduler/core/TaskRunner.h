#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QTimer>
#include <set>
#include <string>
#include <utility>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/ProgramLauncher.h"
#include "platform/UserFormats.h"
#include "scheduler/core/ConsoleScanner.h"
#include "scheduler/core/ReportView.h"
#include "scheduler/core/SchedulerLog.h"
#include "scheduler/core/SchedulerState.h"
#include "scheduler/core/TaskList.h"
#include "scheduler/core/TaskStore.h"

// What the runner works with; all owned by the program.
struct TaskRunnerPorts {
  TaskStore& store;
  TaskList& list;
  SchedulerLog& log;
  const ConsoleScanner& scanner;
  ProgramLauncher& launcher;
  const Clock& clock;
  const UserFormats& formats;
  SoundEventPlayer& sounds;
  ReportView& report;
  const SchedulerState& state;
  QByteArray programFolder;
  quint64 handle;  // how a scanner addresses us: our process id
};

// The one-second timer that starts the console scanner for every due task, the task report
// notice, and the commands that take a task in and out of the due check.
class TaskRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 1000;

  explicit TaskRunner(TaskRunnerPorts ports, QObject* parent = nullptr);

  // Re-arms the tasks as a reload of the list would, then runs the timer.
  void Start();
  // Run Scheduler and Stop Scheduler: the timer alone.
  void Resume();
  void Stop();
  bool IsRunning() const { return timer_.isActive(); }

  // The tick: reads the task file afresh and starts every due task, in number order. When the
  // date changed since the last tick, the tasks are re-armed first, so a task started
  // yesterday is pending again.
  void CheckDueTasks();
  // Starts task n's scanner and records the start; a start that failed is logged with its
  // reason and leaves `Last_Run` as it was.
  void StartConsoleScanner(const ScheduledTask& task);
  // The task report notice: appends task n's log to the report view. Nothing for 0 or a
  // number outside the list. Throws when the log cannot be read.
  void ShowTaskReport(int n);
  // Run task and Stop task on task n, with their sounds; the list is reloaded.
  void RunTask(int n);
  void StopTask(int n);

 signals:
  // The list was reloaded by a command; the window renders it again.
  void ListReloaded();

 private:
  void SetTaskEnabled(int n, bool enabled, SoundEvent sound);
  void NoteUnreadableStart(const ScheduledTask& task);
  void NoteTooLargeFile(bool tooLarge);

  TaskRunnerPorts ports_;
  QTimer timer_;
  QDate lastTickDate_;
  // Tasks whose unreadable start date was logged in this run.
  std::set<std::pair<int, std::string>> unreadableNoted_;
  bool tooLargeNoted_ = false;
};

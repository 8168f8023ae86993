/*
 * Polls on a timer and starts the console scanner for each task the due rules select, recording
 * each start in the task store and the system log. Start re-arms the pending flags and records
 * today's date. Each tick re-arms them again after a date change, reads the tasks and acts on each
 * due answer. The same object serves the window too: it shows a task's log and enables or disables
 * a task, then reloads the list and emits ListReloaded.
 */
#include "scheduler/core/TaskRunner.h"

#include "platform/HandlerGuard.h"
#include "scheduler/core/DueRules.h"

TaskRunner::TaskRunner(TaskRunnerPorts ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, Guarded([this] { CheckDueTasks(); }));
}

void TaskRunner::Start() {
  ports_.store.RefreshPendingFlags();
  lastTickDate_ = ports_.clock.Now().date();
  timer_.start();
}

// Restarts the timer without re-arming flags or resetting the recorded date.
void TaskRunner::Resume() { timer_.start(); }

void TaskRunner::Stop() { timer_.stop(); }

void TaskRunner::CheckDueTasks() {
  const QDateTime now = ports_.clock.Now();
  // The validity check covers a Resume without a prior Start. In that case the first tick only
  // records the date.
  if (lastTickDate_.isValid() && now.date() != lastTickDate_) ports_.store.RefreshPendingFlags();
  lastTickDate_ = now.date();
  const TaskStore::DueCheckTasks due = ports_.store.ReadForDueCheck();
  NoteTooLargeFile(due.tooLarge);
  // The copy stays valid while starts write the file.
  for (const ScheduledTask& task : *due.tasks) {
    switch (DueRules::IsTaskDue(task, now, ports_.formats)) {
      case DueRules::DueAnswer::Due: StartConsoleScanner(task); break;
      case DueRules::DueAnswer::StartUnreadable: NoteUnreadableStart(task); break;
      case DueRules::DueAnswer::NotDue: break;
    }
  }
}

void TaskRunner::StartConsoleScanner(const ScheduledTask& task) {
  SchedulerLog& log = ports_.log;
  const QByteArray path = QByteArray::fromStdString(task.path);
  // The system log is selected for every start, whatever file was set before.
  log.SetLogFile(SchedulerLog::SystemLogPath(ports_.programFolder));
  log.SetTimeStamp(true);
  log.WriteLogLine("Start Tested " + path);
  const QList<QByteArray> arguments = ConsoleScanner::Arguments(task, ports_.handle);
  // Recorded before the start, so a task is never started twice for one due minute.
  ports_.store.ClearPendingFlag(task.number);

  ProgramLauncher::Result result;
  // The scanner is verified right before each launch. A defect is logged as a failed start without
  // running anything.
  if (const auto defect = ports_.scanner.Defect()) {
    result.error = "vyr32c is defective: " + defect->toStdString();
  } else {
    result = ports_.launcher.Start(ports_.scanner.ProgramPath(), arguments, ports_.programFolder);
  }
  if (result.started) {
    // Only a successful start is marked launched. After a failure the pending flag stays cleared.
    ports_.store.MarkTaskLaunched(task.number);
    log.WriteLogLine("Close Tested " + path);
  } else {
    log.WriteLogLine("Start failed " + path + " (" + QByteArray::fromStdString(result.error) + ")");
  }
  // Unlike the note methods, this leaves stamping off rather than restoring it.
  log.SetTimeStamp(false);
  ports_.report.ClearReport();
}

void TaskRunner::NoteTooLargeFile(bool tooLarge) {
  // Once for as long as it stays too large, however often it changes meanwhile.
  if (tooLarge == tooLargeNoted_) return;
  tooLargeNoted_ = tooLarge;
  if (!tooLarge) return;
  SchedulerLog& log = ports_.log;
  const bool stamp = log.TimeStamp();
  log.SetLogFile(SchedulerLog::SystemLogPath(ports_.programFolder));
  log.SetTimeStamp(true);
  log.WriteLogLine(QByteArray("No task started: ") + TaskStore::kTooLarge + " (over " +
                   QByteArray::number(static_cast<qulonglong>(TaskStore::kMaxFileBytes >> 20)) +
                   " MB)");
  log.SetTimeStamp(stamp);
}

void TaskRunner::NoteUnreadableStart(const ScheduledTask& task) {
  // emplace reports false for an entry already present, so the same task and start text are logged
  // only once.
  if (!unreadableNoted_.emplace(task.number, task.start).second) return;
  SchedulerLog& log = ports_.log;
  const bool stamp = log.TimeStamp();
  log.SetLogFile(SchedulerLog::SystemLogPath(ports_.programFolder));
  log.SetTimeStamp(true);
  log.WriteLogLine("Task " + QByteArray::number(task.number) + " \"" +
                   QByteArray::fromStdString(task.name) + "\" not started: its start date \"" +
                   QByteArray::fromStdString(task.start) + "\" cannot be read");
  log.SetTimeStamp(stamp);
}

void TaskRunner::ShowTaskReport(int n) {
  // Row 0 is ignored; Row would also refuse it.
  if (n == 0) return;
  const ScheduledTask* task = ports_.list.Row(n);
  if (!task) return;
  AppendLogFile(ports_.programFolder + "/log/" + ConsoleScanner::TaskLogFileName(*task),
                ports_.report);
}

void TaskRunner::SetTaskEnabled(int n, bool enabled, SoundEvent sound) {
  // An unknown row does nothing, not even play a sound.
  if (!ports_.list.Row(n)) return;
  if (ports_.state.soundOn) ports_.sounds.PlaySoundEvent(sound);
  ports_.store.SetTaskEnabled(n, enabled);
  // The list is reloaded after the store writes, so the window shows the changed state and
  // re-armed flags.
  ports_.list.Reload();
  emit ListReloaded();
}

void TaskRunner::RunTask(int n) { SetTaskEnabled(n, true, SoundEvent::Start); }

void TaskRunner::StopTask(int n) { SetTaskEnabled(n, false, SoundEvent::Stop); }

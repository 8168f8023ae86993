/*
 * Holds the window's copy of the tasks and applies to it the same edits made to the task file.
 * Each task's number stays equal to its 1-based row.
 */
#include "scheduler/core/TaskList.h"

void TaskList::Reload() {
  // The flags are re-armed first, so the tasks read afterwards carry the re-armed state.
  store_.RefreshPendingFlags();
  tasks_ = store_.LoadTasks();
}

const ScheduledTask* TaskList::Row(int n) const {
  if (n < 1 || n > static_cast<int>(tasks_.size())) return nullptr;
  return &tasks_[static_cast<std::size_t>(n - 1)];
}

void TaskList::RemoveRow(int n) {
  if (n < 1 || n > static_cast<int>(tasks_.size())) return;
  if (n != static_cast<int>(tasks_.size())) {
    // With 5 tasks, removing row 2 moves task 5 into row 2 and renumbers it 2, leaving 4 rows.
    // Removing the last row only pops it.
    tasks_[static_cast<std::size_t>(n - 1)] = std::move(tasks_.back());
    tasks_[static_cast<std::size_t>(n - 1)].number = n;
  }
  tasks_.pop_back();
}

void TaskList::Replace(int n, ScheduledTask task) {
  if (n < 1 || n > static_cast<int>(tasks_.size())) return;
  task.number = n;
  tasks_[static_cast<std::size_t>(n - 1)] = std::move(task);
}

void TaskList::Append(ScheduledTask task) {
  // The new task takes the next row number, so 3 tasks give number 4.
  task.number = static_cast<int>(tasks_.size()) + 1;
  tasks_.push_back(std::move(task));
}

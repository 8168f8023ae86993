#include "scheduler/core/TaskList.h"

void TaskList::Reload() {
  store_.RefreshPendingFlags();
  tasks_ = store_.LoadTasks();
}

const ScheduledTask* TaskList::Row(int n) const {
  if (n < 1 || n > static_cast<int>(tasks_.size())) return nullptr;
  return &tasks_[static_cast<std::size_t>(n - 1)];
}

#pragma once

#include <vector>

#include "scheduler/core/ScheduledTask.h"
#include "scheduler/core/TaskStore.h"

// The tasks the window shows, as the last reload read them; row n is task n.
class TaskList {
 public:
  explicit TaskList(TaskStore& store) : store_(store) {}

  // Re-arms the pending flags, then reads the tasks afresh.
  void Reload();
  const std::vector<ScheduledTask>& Tasks() const { return tasks_; }
  // Task n, 1-based; nothing outside the list.
  const ScheduledTask* Row(int n) const;
  // What a deletion of task n did to the file, done to the list: the last task takes row n.
  void RemoveRow(int n);
  // Task n replaced, or a task appended, as the editor saves them; numbers follow the rows.
  void Replace(int n, ScheduledTask task);
  void Append(ScheduledTask task);

 private:
  TaskStore& store_;
  std::vector<ScheduledTask> tasks_;
};

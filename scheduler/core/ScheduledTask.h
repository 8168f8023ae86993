#pragma once

#include <optional>
#include <string>
#include <utility>

// One task of the task file: the values of its numbered section. Texts are the file's bytes.
struct ScheduledTask {
  int number = 0;  // 1 to All; also the task's row in the list
  int currentStatus = 1;  // 1 enabled, 0 disabled
  std::string name;
  std::string time;   // "10:00"
  std::string start;  // first date, in the user's short date format
  std::string path;
  std::string param;
  std::string lastRun;
  int status = 0;  // pending flag: 1 may start, 0 started and not re-armed yet
  int type = 0;    // 1 daily, 2 weekly, 3 monthly
  int date = 0;    // daily: 0 every day, -1 business days, 1..30 every N days
  int week = 0;    // weekly: 1 Monday .. 7 Sunday
  int day = 0;     // monthly: 1..31

  // Last_Run as the list read it from the file. A save leaves a later start that the runner
  // recorded meanwhile in place, unless the list changed the date itself.
  std::optional<std::string> lastRunAsLoaded;

  bool IsEnabled() const { return currentStatus == 1; }
  // A task saved anew from the editor: its start record goes back to `lastRun`, whatever the
  // runner recorded since the list was read.
  void ResetLastRun(std::string value) {
    lastRun = std::move(value);
    lastRunAsLoaded.reset();
  }
};

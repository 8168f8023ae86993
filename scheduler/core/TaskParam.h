#pragma once

#include <string>
#include <string_view>

// The scan switches of a task, as the editor chooses them and `Param` carries them.
struct TaskSwitches {
  enum class Files { Unchosen, All, Programs, Smart };
  enum class Infected { TestOnly, CureAll, DeleteAll, CureOrDelete };

  Files files = Files::Unchosen;
  Infected infected = Infected::TestOnly;
  bool archives = false;

  bool operator==(const TaskSwitches&) const = default;
};

// "/ALL /CC /AR  /R /H0": the chosen switches, then /R and /H0 always; trimmed.
std::string EncodeParam(const TaskSwitches& switches);

// Reads the switches back from a `Param` value, without regard to case and wherever they stand.
// No file switch leaves `current.files` as it was.
TaskSwitches ReadParam(std::string_view param, TaskSwitches current);

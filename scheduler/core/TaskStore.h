#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/LanguageId.h"
#include "platform/Clock.h"
#include "platform/ProfileFile.h"
#include "platform/UserFormats.h"
#include "scheduler/core/ScheduledTask.h"
#include "scheduler/core/TaskFileRead.h"

// A write to the task file that the system refused: "Unable to write to <path>".
class TaskStoreError : public std::runtime_error {
 public:
  explicit TaskStoreError(const std::string& path);
  // "Unable to write to <path>: <reason>", for a file the store will not replace.
  TaskStoreError(const std::string& path, const std::string& reason);
};

struct MainSettings {
  bool startWithWindows = true;
  bool soundOn = true;
  std::optional<LanguageId> language;  // none for a value the program cannot use
};

// The scheduler's tasks and settings in vyr32_sched.ini. Every operation reads the file once
// and replaces it at most once, so a change made by one (or by hand) is seen by the next. The
// due check alone keeps its copy of the tasks while the file stays as it was.
//
// A file larger than kMaxFileBytes is not read: it holds no tasks, and every operation that
// would write it throws TaskStoreError instead, so it is never replaced by what little was read.
// So is a file that exists but cannot be read.
class TaskStore {
 public:
  static constexpr char kFileName[] = "vyr32_sched.ini";
  // The highest task number: the task report notice carries 16 bits of it.
  static constexpr int kMaxTasks = 65535;
  static constexpr std::size_t kMaxFileBytes = 16u << 20;
  static constexpr char kTooLarge[] = "the task file is too large";

  // `path` is the task file's full path.
  TaskStore(std::string path, const Clock& clock, const UserFormats& formats);

  const std::string& Path() const { return path_; }

  // Writes back `Language`=1 for an absent or zero language, and `All`, `Sound` and `Start`
  // when absent or zero, each with the value in force.
  MainSettings ReadMainSettings();
  // Tasks 1 to `All` with the list's defaults, a missing section as all defaults; no further
  // than the highest task section present.
  std::vector<ScheduledTask> LoadTasks() const;
  // Tasks 1 to `All` with the due check's defaults (the runner's view of the file).
  std::vector<ScheduledTask> LoadTasksForDueCheck() const;
  struct DueCheckTasks {
    std::shared_ptr<const std::vector<ScheduledTask>> tasks;  // never null
    bool tooLarge = false;  // the file was not read: over kMaxFileBytes
  };
  // The same for the runner's every tick: read and parsed again only when the file changed
  // (its device, inode, size, modification or change time), or when it changed so lately that
  // a further change might not show in them yet. The tasks stay valid however the file changes.
  DueCheckTasks ReadForDueCheck() const;
  // Task n's stored values with the list's defaults, as the editor loads them; a section that
  // does not exist reads as all defaults.
  ScheduledTask ReadTask(int n) const;
  // Re-arms each task by its `Last_Run`: not pending when it started today, pending when it
  // last started before today or the date cannot be read, unchanged when it lies ahead.
  void RefreshPendingFlags();
  // Rewrites every task section from `tasks`, numbered in list order.
  void SaveTasks(const std::vector<ScheduledTask>& tasks);
  // Removes task n; the last task takes its number. With one task or none, the file is left
  // with `Main` alone: `All`=0, `Language`=`currentLanguage`, `Sound` and `Start` kept.
  void DeleteTask(int n, LanguageId currentLanguage);
  void SetTaskEnabled(int n, bool enabled);
  // The runner's two records around a start: first the pending flag goes down, then, once the
  // scanner started, `Last_Run` becomes today.
  void ClearPendingFlag(int n);
  void MarkTaskLaunched(int n);
  void SaveDefaults(LanguageId language, bool startWithWindows);
  void SaveSoundSetting(bool soundOn);

  // The `Last_Run` of a task saved from the editor: 7 November 1997 in the language's form.
  static std::string NeverRunPlaceholder(LanguageId language);

 private:
  // How long after its last change a copy of the file counts as settled: longer than the
  // coarsest time stamp of a file system.
  static constexpr std::int64_t kSettledNs = 2'000'000'000;
  struct DueCheckCopy {
    std::optional<TaskFileStamp> stamp;
    std::int64_t readAtNs = 0;  // system time
    DueCheckTasks tasks;
  };

  TaskFileRead ReadFile() const;
  // An editor over the bytes read; throws TaskStoreError for a file that was not read whole.
  ProfileEditor EditorFor(const TaskFileRead& read) const;
  ProfileEditor OpenEditor() const;
  void Save(ProfileEditor& editor) const;
  void WriteTaskKey(int n, const char* key, const std::string& value) const;
  QString TodayText() const;

  std::string path_;
  const Clock& clock_;
  const UserFormats& formats_;
  mutable std::optional<DueCheckCopy> dueCheckCopy_;
};

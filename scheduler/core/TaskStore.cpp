#include "scheduler/core/TaskStore.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "scheduler/core/DueRules.h"

namespace {

constexpr char kMain[] = "Main";

// Defaults of a task section; the list, the due check and DeleteTask read with different ones.
struct TaskDefaults {
  int currentStatus;
  int week;
  int day;
  const char* path;
  const char* param;
};
constexpr TaskDefaults kListDefaults{1, 0, 0, "", ""};
// The runner starts a task without `Path` on the root of the file system (the designed "c:\").
constexpr TaskDefaults kDueDefaults{0, 1, 0, "/", "/R"};

std::string Section(int n) { return std::to_string(n); }

// The designed task section names: "1", "2", ... without leading zeros.
std::optional<int> TaskNumberOf(const std::string& section) {
  if (section.empty() || section[0] == '0') return std::nullopt;
  int n = 0;
  const auto [end, ec] = std::from_chars(section.data(), section.data() + section.size(), n);
  if (ec != std::errc() || end != section.data() + section.size()) return std::nullopt;
  return n;
}

// The number of tasks: `All`, but no further than the highest task section present, so a
// damaged count never makes an operation walk two billion absent sections. A missing section
// below it is a task with the defaults. Sections above kMaxTasks are no tasks: the task report
// notice cannot name them, and a list that large is junk.
int TaskCount(const ProfileSnapshot& file) {
  const int all = file.Int(kMain, "All", 0);
  int highest = 0;
  for (const std::string& name : file.SectionNames()) {
    const auto n = TaskNumberOf(name);
    if (n && *n <= TaskStore::kMaxTasks && *n > highest) highest = *n;
  }
  return std::max(0, std::min(all, highest));
}

ScheduledTask ReadTask(const ProfileSnapshot& file, int n, const TaskDefaults& defaults) {
  const std::string s = Section(n);
  ScheduledTask t;
  t.number = n;
  t.currentStatus = file.Int(s, "Current_status", defaults.currentStatus);
  t.name = file.String(s, "Name", "");
  t.time = file.String(s, "Time", "");
  t.start = file.String(s, "Start", "");
  t.path = file.String(s, "Path", defaults.path);
  t.param = file.String(s, "Param", defaults.param);
  t.lastRun = file.String(s, "Last_Run", "");
  t.lastRunAsLoaded = t.lastRun;
  t.status = file.Int(s, "Status", 0);
  t.type = file.Int(s, "Type", 0);
  t.date = file.Int(s, "Date", 0);
  t.week = file.Int(s, "Week", defaults.week);
  t.day = file.Int(s, "Day", defaults.day);
  return t;
}

std::vector<ScheduledTask> ReadTasks(const ProfileSnapshot& file, const TaskDefaults& defaults) {
  std::vector<ScheduledTask> tasks;
  const int count = TaskCount(file);
  tasks.reserve(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) tasks.push_back(ReadTask(file, n, defaults));
  return tasks;
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TaskStoreError::TaskStoreError(const std::string& path)
    : std::runtime_error("Unable to write to " + path) {}

TaskStoreError::TaskStoreError(const std::string& path, const std::string& reason)
    : std::runtime_error("Unable to write to " + path + ": " + reason) {}

TaskStore::TaskStore(std::string path, const Clock& clock, const UserFormats& formats)
    : path_(std::move(path)), clock_(clock), formats_(formats) {}

TaskFileRead TaskStore::ReadFile() const { return ReadTaskFile(path_, kMaxFileBytes); }

ProfileEditor TaskStore::EditorFor(const TaskFileRead& read) const {
  // A file that was not read whole is never replaced by what little was.
  if (read.state == TaskFileRead::State::TooLarge) throw TaskStoreError(path_, kTooLarge);
  if (read.state == TaskFileRead::State::Unreadable)
    throw TaskStoreError(path_, "it exists but cannot be read");
  return ProfileEditor::FromBytes(path_, read.bytes);
}

ProfileEditor TaskStore::OpenEditor() const { return EditorFor(ReadFile()); }

void TaskStore::Save(ProfileEditor& editor) const {
  // Whatever happens, the file may have changed under the due check's copy.
  dueCheckCopy_.reset();
  try {
    editor.Save();
  } catch (const ProfileWriteError&) {
    throw TaskStoreError(path_);
  }
}

QString TaskStore::TodayText() const { return DueRules::TodayText(clock_, formats_); }

std::string TaskStore::NeverRunPlaceholder(LanguageId language) {
  return language == Languages::English ? "11/07/1997" : "07.11.1997";
}

MainSettings TaskStore::ReadMainSettings() {
  const TaskFileRead read = ReadFile();
  const ProfileSnapshot file = ProfileSnapshot::Parse(read.bytes);
  MainSettings settings;
  settings.startWithWindows = file.Int(kMain, "Start", 1) != 0;
  settings.soundOn = file.Int(kMain, "Sound", 1) != 0;
  const int language = file.Int(kMain, "Language", 0);
  std::vector<std::pair<const char*, std::string>> writes;
  if (language == 0) {
    settings.language = Languages::English;
    writes.emplace_back("Language", "1");
  } else if (language >= 1 && language <= 3) {
    settings.language = static_cast<LanguageId>(language);
  }
  // Keys that read as nothing are written with the value this start runs with, so that the
  // next start runs with the same: sounds and start with the system stay on until switched off.
  const std::pair<const char*, std::string> backs[] = {
      {"All", "0"},
      {"Sound", settings.soundOn ? "1" : "0"},
      {"Start", settings.startWithWindows ? "1" : "0"},
  };
  for (const auto& [key, inForce] : backs) {
    if (file.Int(kMain, key, 0) != 0) continue;
    if (file.Value(kMain, key) == inForce) continue;
    writes.emplace_back(key, inForce);
  }
  // Nothing is written back into a file that could not be read.
  if (writes.empty() || !read.MayBeReplaced()) return settings;
  ProfileEditor editor = EditorFor(read);
  for (const auto& [key, value] : writes) editor.WriteString(kMain, key, value);
  Save(editor);
  return settings;
}

std::vector<ScheduledTask> TaskStore::LoadTasks() const {
  return ReadTasks(ProfileSnapshot::Parse(ReadFile().bytes), kListDefaults);
}

std::vector<ScheduledTask> TaskStore::LoadTasksForDueCheck() const { return *ReadForDueCheck().tasks; }

TaskStore::DueCheckTasks TaskStore::ReadForDueCheck() const {
  const auto stamp = StampTaskFile(path_);
  if (dueCheckCopy_ && dueCheckCopy_->stamp == stamp &&
      (!stamp || dueCheckCopy_->readAtNs - stamp->ctimeNs >= kSettledNs))
    return dueCheckCopy_->tasks;
  // Taken before the read: a change that lands in the same tick of the file system's clock as
  // the read leaves the copy unsettled, and it is read again.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const TaskFileRead read = ReadFile();
  DueCheckTasks tasks;
  tasks.tooLarge = read.state == TaskFileRead::State::TooLarge;
  tasks.tasks = std::make_shared<const std::vector<ScheduledTask>>(
      ReadTasks(ProfileSnapshot::Parse(read.bytes), kDueDefaults));
  dueCheckCopy_ = DueCheckCopy{read.stamp,
                               static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec,
                               tasks};
  return tasks;
}

ScheduledTask TaskStore::ReadTask(int n) const {
  return ::ReadTask(ProfileSnapshot::Parse(ReadFile().bytes), n, kListDefaults);
}

void TaskStore::RefreshPendingFlags() {
  const TaskFileRead read = ReadFile();
  if (read.state != TaskFileRead::State::Whole) return;
  ProfileEditor editor = EditorFor(read);
  const ProfileSnapshot file = ProfileSnapshot::Parse(read.bytes);
  const QDate today = clock_.Now().date();
  // Files written before dates were stored with the year in full hold today in the short form.
  const QString todayTexts[] = {TodayText(), formats_.FormatShortDate(today)};
  const int count = TaskCount(file);
  bool changed = false;
  for (int n = 1; n <= count; ++n) {
    const std::string s = Section(n);
    const QString lastRun = QString::fromUtf8(file.String(s, "Last_Run", ""));
    if (lastRun.isEmpty()) continue;
    const char* status = nullptr;
    // Dates are compared as dates, whatever form they were written in; only a text that is no
    // date is searched for today's text, and counts as never run without it.
    if (const auto last = formats_.ParseShortDate(lastRun, today)) {
      if (*last == today) status = "0";
      else if (today > *last) status = "1";
    } else {
      status = lastRun.contains(todayTexts[0]) || lastRun.contains(todayTexts[1]) ? "0" : "1";
    }
    if (!status || file.Value(s, "Status") == status) continue;
    editor.WriteString(s, "Status", status);
    changed = true;
  }
  if (changed) Save(editor);
}

void TaskStore::SaveTasks(const std::vector<ScheduledTask>& tasks) {
  const TaskFileRead read = ReadFile();
  ProfileEditor editor = EditorFor(read);
  const ProfileSnapshot file = ProfileSnapshot::Parse(read.bytes);
  // The tasks the list was read from; a section beyond them is no task and stays.
  const int oldCount = TaskCount(file);

  // Start records the runner wrote after the list was read: they stay, unless the list changed
  // the date itself (the editor resets it to the never-run date).
  std::vector<std::string> lastRuns;
  lastRuns.reserve(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const ScheduledTask& t = tasks[i];
    std::string lastRun = Trimmed(t.lastRun);
    const std::string s = Section(static_cast<int>(i) + 1);
    if (t.lastRunAsLoaded && *t.lastRunAsLoaded == t.lastRun && static_cast<int>(i) < oldCount &&
        file.HasSection(s)) {
      const std::string inFile = file.String(s, "Last_Run", "");
      const QDate today = clock_.Now().date();
      const auto fileDate = formats_.ParseShortDate(QString::fromUtf8(inFile), today);
      const auto listDate = formats_.ParseShortDate(QString::fromUtf8(lastRun), today);
      if (fileDate && (!listDate || *fileDate > *listDate)) lastRun = inFile;
    }
    lastRuns.push_back(std::move(lastRun));
  }

  // The old task sections go, however large a damaged `All` is: only sections that exist.
  for (const std::string& name : file.SectionNames()) {
    const auto n = TaskNumberOf(name);
    if (n && *n <= oldCount) editor.DeleteSection(name);
  }
  editor.WriteString(kMain, "All", "0");
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const ScheduledTask& t = tasks[i];
    const std::string s = Section(static_cast<int>(i) + 1);
    // A section left above the old count must not lend its keys to the new task.
    editor.DeleteSection(s);
    editor.WriteString(s, "Current_status", t.IsEnabled() ? "1" : "0");
    editor.WriteString(s, "Name", t.name);
    switch (t.type) {
      case 1: editor.WriteString(s, "Date", std::to_string(t.date)); break;
      case 2: editor.WriteString(s, "Week", std::to_string(t.week)); break;
      case 3: editor.WriteString(s, "Day", std::to_string(t.day)); break;
      default: break;
    }
    if (t.type >= 1 && t.type <= 3) editor.WriteString(s, "Type", std::to_string(t.type));
    editor.WriteString(s, "Time", Trimmed(t.time));
    editor.WriteString(s, "Start", Trimmed(t.start));
    editor.WriteString(s, "Path", Trimmed(t.path));
    editor.WriteString(s, "Param", Trimmed(t.param));
    editor.WriteString(s, "Last_Run", lastRuns[i]);
  }
  editor.WriteString(kMain, "All", std::to_string(tasks.size()));
  Save(editor);
}

void TaskStore::DeleteTask(int n, LanguageId currentLanguage) {
  const TaskFileRead read = ReadFile();
  // Also before the whole rewrite below: a file that was not read reads as no tasks.
  ProfileEditor editor = EditorFor(read);
  const ProfileSnapshot file = ProfileSnapshot::Parse(read.bytes);
  const int last = TaskCount(file);
  if (last >= 2) {
    if (n < 1 || n > last) return;
    editor.DeleteSection(Section(n));
    editor.WriteString(kMain, "All", std::to_string(last - 1));
    if (n != last) {
      const std::string from = Section(last);
      const std::string to = Section(n);
      const int type = file.Int(from, "Type", 0);
      editor.WriteString(to, "Name", file.String(from, "Name", ""));
      editor.WriteString(to, "Time", file.String(from, "Time", ""));
      editor.WriteString(to, "Type", file.String(from, "Type", "0"));
      editor.WriteString(to, "Path", file.String(from, "Path", ""));
      editor.WriteString(to, "Start", file.String(from, "Start", ""));
      editor.WriteString(to, "Param", file.String(from, "Param", ""));
      editor.WriteString(to, "Status", file.String(from, "Status", "1"));
      editor.WriteString(to, "Current_status", file.String(from, "Current_status", "1"));
      editor.WriteString(to, "Last_Run", file.String(from, "Last_Run", ""));
      if (type == 1) editor.WriteString(to, "Date", std::to_string(file.Int(from, "Date", 0)));
      if (type == 2) editor.WriteString(to, "Week", std::to_string(file.Int(from, "Week", 1)));
      if (type == 3) editor.WriteString(to, "Day", std::to_string(file.Int(from, "Day", 1)));
    }
    editor.DeleteSection(Section(last));
    Save(editor);
    return;
  }
  // The last task goes with the whole file, but the settings stay.
  ProfileEditor fresh = ProfileEditor::Empty(path_);
  fresh.WriteString(kMain, "Language", std::to_string(currentLanguage));
  fresh.WriteString(kMain, "All", "0");
  for (const char* key : {"Sound", "Start"}) {
    if (const auto value = file.Value(kMain, key)) fresh.WriteString(kMain, key, *value);
  }
  Save(fresh);
}

void TaskStore::WriteTaskKey(int n, const char* key, const std::string& value) const {
  ProfileEditor editor = OpenEditor();
  editor.WriteString(Section(n), key, value);
  Save(editor);
}

void TaskStore::SetTaskEnabled(int n, bool enabled) {
  WriteTaskKey(n, "Current_status", enabled ? "1" : "0");
}

void TaskStore::ClearPendingFlag(int n) { WriteTaskKey(n, "Status", "0"); }

void TaskStore::MarkTaskLaunched(int n) {
  WriteTaskKey(n, "Last_Run", TodayText().toStdString());
}

void TaskStore::SaveDefaults(LanguageId language, bool startWithWindows) {
  ProfileEditor editor = OpenEditor();
  editor.WriteString(kMain, "Language", std::to_string(language));
  editor.WriteString(kMain, "Start", startWithWindows ? "1" : "0");
  Save(editor);
}

void TaskStore::SaveSoundSetting(bool soundOn) {
  ProfileEditor editor = OpenEditor();
  editor.WriteString(kMain, "Sound", soundOn ? "1" : "0");
  Save(editor);
}

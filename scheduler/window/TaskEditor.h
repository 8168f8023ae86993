#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "common/LanguageId.h"
#include "scheduler/core/ScheduledTask.h"

class Prompts;
class FileDialogs;
class UserFormats;
class Clock;
class QWidget;

namespace sched {

namespace Ui {
class TMainForm;
}

// The Option page: the controls of one task, the order in which they come alive, and the task
// they make. The window decides when a task is loaded or saved; this class knows the fields.
class TaskEditor : public QObject {
  Q_OBJECT
 public:
  enum class EditMode { New, Edit };

  TaskEditor(Ui::TMainForm& ui, Prompts& prompts, FileDialogs& dialogs, const UserFormats& formats,
             const Clock& clock, QObject* parent = nullptr);

  EditMode Mode() const { return mode_; }
  // New task: the lists count as unchanged again and OK will append.
  void StartNew();
  // Edit task: the stored values go into the controls. A start date that cannot be read stops
  // the loading with an error box; the fields written so far keep their values and the mode
  // stays as it was. True when the whole task was loaded.
  bool Load(const ScheduledTask& task);
  // The task the controls describe, enabled and never run. `former` gives the recurrence when
  // no recurrence is chosen and every value the editor does not show.
  ScheduledTask Build(const ScheduledTask& former, LanguageId language) const;
  // After OK: OK disabled, name and path empty, the time "10:00".
  void ClearAfterSave();
  // The user went to another tab: the time and the lists back to their first choices.
  void ResetFields();
  // The lists count as unchanged (start and New task).
  void ClearProgress();
  // After the texts change: the day-count box goes into the blanks of its caption, behind the
  // caption's first word as the caption's font draws it.
  void PlaceDayCountBox();

  // Field events.
  void Rx_Name_editChange();
  void Rx_path_editChange();
  void Rx_time_startExit();
  void DateofStartExit();
  void TestAtChange();
  void File_testChange();
  void File_testExit();
  void ActionChange();
  void RecurrenceRadioClick();
  void BrowseForPath();

  // The time field's text as a time of day, "9:05" or "09:05"; nothing when it is none.
  static std::optional<QString> ReadTime(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowRecurrencePanel(int entry);
  void SetTime(const QString& time);

  Ui::TMainForm& ui_;
  Prompts& prompts_;
  FileDialogs& dialogs_;
  const UserFormats& formats_;
  const Clock& clock_;
  EditMode mode_ = EditMode::New;
  bool fileListChanged_ = false;
  bool actionListChanged_ = false;
  // Set while an invalid time is being turned back, so that the focus moving through the date
  // picker on its way back does not count as leaving the picker.
  bool rejectingTime_ = false;
};

}  // namespace sched

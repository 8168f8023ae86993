/*
 * Runs the task editor page of the main window's form. It owns no widgets and works the
 * Ui::TMainForm fields it is given. Load turns a ScheduledTask into field values, and Build turns
 * the fields back into a task. The window calls StartNew or Load, then Build and ClearAfterSave on
 * OK, and ResetFields on a user tab change. Field handlers react to user choices, text changes and
 * focus leaving three fields; the focus handlers are deferred by zero-delay timers. Two flags
 * limit the list handlers to their first change until ClearProgress.
 */
#include "scheduler/window/TaskEditor.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/Prompts.h"
#include "platform/UserFormats.h"
#include "scheduler/core/TaskParam.h"
#include "scheduler/core/TaskStore.h"
#include "scheduler/window/TextTable.h"
#include "ui_TMainForm.h"

namespace sched {

namespace {
// The text left in the time field after a rejected time.
const QString kBlankTime = QString();
// The y position of each recurrence panel.
constexpr int kPanelTop = 188;

// The recurrence list's entries, in their designed order.
enum Recurrence { Daily = 0, Monthly = 1, Weekly = 2 };

// Maps the File_test entry to the files switch; -1 or any entry above 2 gives Unchosen.
TaskSwitches::Files FilesOf(int entry) {
  switch (entry) {
    case 0: return TaskSwitches::Files::All;
    case 1: return TaskSwitches::Files::Programs;
    case 2: return TaskSwitches::Files::Smart;
    default: return TaskSwitches::Files::Unchosen;
  }
}

// Unchosen keeps whatever entry is current.
int EntryOf(TaskSwitches::Files files, int current) {
  switch (files) {
    case TaskSwitches::Files::All: return 0;
    case TaskSwitches::Files::Programs: return 1;
    case TaskSwitches::Files::Smart: return 2;
    case TaskSwitches::Files::Unchosen: break;
  }
  return current;
}

// Entry 3, and any other entry including -1, gives TestOnly; EntryOf maps TestOnly back to 3.
TaskSwitches::Infected InfectedOf(int entry) {
  switch (entry) {
    case 0: return TaskSwitches::Infected::CureAll;
    case 1: return TaskSwitches::Infected::DeleteAll;
    case 2: return TaskSwitches::Infected::CureOrDelete;
    default: return TaskSwitches::Infected::TestOnly;
  }
}

int EntryOf(TaskSwitches::Infected infected) {
  switch (infected) {
    case TaskSwitches::Infected::CureAll: return 0;
    case TaskSwitches::Infected::DeleteAll: return 1;
    case TaskSwitches::Infected::CureOrDelete: return 2;
    case TaskSwitches::Infected::TestOnly: break;
  }
  return 3;
}

// True only for a FocusOut not caused by another window's activation or a popup.
bool IsLeaving(const QEvent* event) {
  if (event->type() != QEvent::FocusOut) return false;
  // Another window taking the focus (a message box, a menu) is not leaving the field.
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
}  // namespace

// ui_ and the services are references, so the form and the services must outlive the editor.
TaskEditor::TaskEditor(Ui::TMainForm& ui, Prompts& prompts, FileDialogs& dialogs,
                       const UserFormats& formats, const Clock& clock, QObject* parent)
    : QObject(parent), ui_(ui), prompts_(prompts), dialogs_(dialogs), formats_(formats), clock_(clock) {
  // The picker shows the whole year, as it is stored: a two-digit one would leave the century
  // to a guess.
  ui_.DateofStart->setDisplayFormat(formats_.StoredDateFormat());

  auto on = [this](auto* sender, auto signal, void (TaskEditor::*handler)()) {
    connect(sender, signal, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  on(ui_.Rx_Name_edit, &QLineEdit::textChanged, &TaskEditor::Rx_Name_editChange);
  on(ui_.Rx_path_edit, &QLineEdit::textChanged, &TaskEditor::Rx_path_editChange);
  // `activated` is the user's choice only: what the program selects runs no change event.
  on(ui_.TestAt, &QComboBox::activated, &TaskEditor::TestAtChange);
  on(ui_.File_test, &QComboBox::activated, &TaskEditor::File_testChange);
  on(ui_.Action, &QComboBox::activated, &TaskEditor::ActionChange);
  on(ui_.Allday, &QRadioButton::clicked, &TaskEditor::RecurrenceRadioClick);
  on(ui_.jobday, &QRadioButton::clicked, &TaskEditor::RecurrenceRadioClick);
  on(ui_.everynday, &QRadioButton::clicked, &TaskEditor::RecurrenceRadioClick);

  // A trailing folder icon in the path field opens BrowseForPath.
  QAction* browse = ui_.Rx_path_edit->addAction(
      ui_.Rx_path_edit->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  browse->setObjectName(QStringLiteral("Rx_path_browse"));
  on(browse, &QAction::triggered, &TaskEditor::BrowseForPath);

  // The focus proxy is filtered as well, because a widget with a proxy takes its focus through the
  // proxy, and the FocusOut comes from there.
  for (QWidget* w : {static_cast<QWidget*>(ui_.Rx_time_start), static_cast<QWidget*>(ui_.DateofStart),
                     static_cast<QWidget*>(ui_.File_test)}) {
    w->installEventFilter(this);
    if (QWidget* proxy = w->focusProxy()) proxy->installEventFilter(this);
  }
}

// Never consumes an event; the event always goes on to the base filter.
bool TaskEditor::eventFilter(QObject* watched, QEvent* event) {
  if (!IsLeaving(event)) return QObject::eventFilter(watched, event);
  auto later = [this](void (TaskEditor::*handler)()) {
    // After the focus has settled, so that a field that takes it back wins.
    QTimer::singleShot(0, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  if (watched == ui_.Rx_time_start) later(&TaskEditor::Rx_time_startExit);
  else if (watched == ui_.DateofStart || watched == ui_.DateofStart->focusProxy())
    later(&TaskEditor::DateofStartExit);
  else if (watched == ui_.File_test || watched == ui_.File_test->focusProxy())
    later(&TaskEditor::File_testExit);
  return QObject::eventFilter(watched, event);
}

// Lets File_testChange and ActionChange act again on their next change.
void TaskEditor::ClearProgress() {
  fileListChanged_ = false;
  actionListChanged_ = false;
}

// Moves N_day to sit after the first word of everynday's text. For example, a button at x 10 with
// its contents at 20, and 40 pixels for the first word and its blank, puts the box at x 70.
void TaskEditor::PlaceDayCountBox() {
  QRadioButton* item = ui_.everynday;
  const QString text = item->text();
  const qsizetype blanks = text.indexOf(QLatin1Char(' '));
  // Text without a blank leaves the box where it is.
  if (blanks < 0) return;
  QStyleOptionButton option;
  option.initFrom(item);
  option.text = text;
  const int textLeft =
      item->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, item).left();
  const QFontMetrics metrics(item->font());
  // One blank of room on the word's side.
  const int left = item->x() + textLeft + metrics.horizontalAdvance(text.left(blanks + 1));
  ui_.N_day->move(left, ui_.N_day->y());
}

void TaskEditor::StartNew() {
  ClearProgress();
  mode_ = EditMode::New;
}

// Accepts "7:05" and " 23:59 " (returned trimmed); rejects "24:00", "7:60" and "7:5".
std::optional<QString> TaskEditor::ReadTime(const QString& text) {
  static const QRegularExpression time(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
  const QRegularExpressionMatch m = time.match(text);
  if (!m.hasMatch() || m.captured(1).toInt() > 23 || m.captured(2).toInt() > 59)
    return std::nullopt;
  return text.trimmed();
}

// Shows "7:05" as "07:05"; any other text is set as it stands.
void TaskEditor::SetTime(const QString& time) {
  // The mask fills from the left; a one-digit hour is shown with its leading zero.
  static const QRegularExpression shortHour(QStringLiteral("^\\s*(\\d):(\\d\\d)\\s*$"));
  const QRegularExpressionMatch m = shortHour.match(time);
  ui_.Rx_time_start->setText(m.hasMatch() ? QLatin1Char('0') + m.captured(1) + QLatin1Char(':') +
                                                m.captured(2)
                                          : time);
}

// Weekly shows Panel3, Monthly Panel4, and Daily or any other entry Panel2. Panel2 is 80 high, the
// others 33.
void TaskEditor::ShowRecurrencePanel(int entry) {
  QFrame* shown = entry == Weekly ? ui_.Panel3 : entry == Monthly ? ui_.Panel4 : ui_.Panel2;
  for (QFrame* panel : {ui_.Panel2, ui_.Panel3, ui_.Panel4}) panel->setVisible(panel == shown);
  shown->setEnabled(true);
  shown->setFrameShape(QFrame::NoFrame);
  shown->setGeometry(shown->x(), kPanelTop, shown->width(), shown == ui_.Panel2 ? 80 : 33);
  if (entry == Weekly) ui_.DayToTest->setEnabled(true);
  if (entry == Monthly) ui_.DataToTest->setEnabled(true);
}

// ReadParam receives the switches currently shown as its starting point.
bool TaskEditor::Load(const ScheduledTask& task) {
  ui_.Rx_Name_edit->setText(QString::fromStdString(task.name));
  ui_.Rx_path_edit->setText(QString::fromStdString(task.path));

  TaskSwitches current;
  current.files = FilesOf(ui_.File_test->currentIndex());
  const TaskSwitches switches = ReadParam(task.param, current);
  ui_.File_test->setCurrentIndex(EntryOf(switches.files, ui_.File_test->currentIndex()));
  ui_.Archives->setChecked(switches.archives);
  ui_.Action->setCurrentIndex(EntryOf(switches.infected));

  SetTime(QString::fromStdString(task.time));
  const QString startText = QString::fromStdString(task.start);
  // Parsed with today's date from clock_.
  const std::optional<QDate> start = formats_.ParseShortDate(startText, clock_.Now().date());
  // On a bad date the name, path, switches and time are already filled in, the mode is unchanged,
  // and false is returned.
  if (!start) {
    prompts_.ShowError(sched::Caption(), QStringLiteral("'%1' is not a valid date").arg(startText));
    return false;
  }
  ui_.DateofStart->setDate(*start);

  // Type 1 is daily, 2 weekly and 3 monthly; any other type leaves the recurrence fields as they
  // are, yet the mode becomes Edit.
  switch (task.type) {
    case 1:
      ui_.TestAt->setCurrentIndex(Daily);
      ShowRecurrencePanel(Daily);
      ui_.Ok->setEnabled(true);
      // -1 means jobday, 0 means Allday, and 1 to 30 means every n days; any other value checks no
      // button.
      if (task.date == -1) ui_.jobday->setChecked(true);
      else if (task.date == 0) ui_.Allday->setChecked(true);
      else if (task.date >= 1 && task.date <= 30) {
        ui_.everynday->setChecked(true);
        ui_.N_day->setValue(task.date);
      }
      // Checking a button runs its click event.
      RecurrenceRadioClick();
      break;
    case 2:
      ui_.TestAt->setCurrentIndex(Weekly);
      ShowRecurrencePanel(Weekly);
      ui_.Ok->setEnabled(true);
      // week is stored 1-based and the list is 0-based: week 1 selects index 0.
      ui_.DayToTest->setCurrentIndex(task.week - 1);
      break;
    case 3:
      ui_.TestAt->setCurrentIndex(Monthly);
      ShowRecurrencePanel(Monthly);
      ui_.Ok->setEnabled(true);
      ui_.DataToTest->setValue(task.day);
      break;
    default: break;
  }
  mode_ = EditMode::Edit;
  return true;
}

// Starts from former, so anything the fields do not set keeps its earlier value.
ScheduledTask TaskEditor::Build(const ScheduledTask& former, LanguageId language) const {
  ScheduledTask task = former;
  task.name = ui_.Rx_Name_edit->text().trimmed().toStdString();
  task.path = ui_.Rx_path_edit->text().toStdString();
  task.time = ui_.Rx_time_start->text().trimmed().toStdString();
  task.start = formats_.FormatStoredDate(ui_.DateofStart->date()).toStdString();
  switch (ui_.TestAt->currentIndex()) {
    case Daily:
      task.type = 1;
      // For example, everynday with N_day at 5 gives date 5; with no button checked, the former
      // date stays.
      task.date = ui_.Allday->isChecked()   ? 0
                  : ui_.jobday->isChecked() ? -1
                  : ui_.everynday->isChecked() ? ui_.N_day->value()
                                               : task.date;
      break;
    case Weekly:
      task.type = 2;
      task.week = ui_.DayToTest->currentIndex() + 1;
      break;
    case Monthly:
      task.type = 3;
      task.day = ui_.DataToTest->value();
      break;
    default: break;  // no recurrence chosen: the former one stays
  }
  TaskSwitches switches;
  switches.files = FilesOf(ui_.File_test->currentIndex());
  switches.infected = InfectedOf(ui_.Action->currentIndex());
  switches.archives = ui_.Archives->isChecked();
  task.param = EncodeParam(switches);
  // The saved task counts as active and never run, with the placeholder in the current language.
  task.currentStatus = 1;
  task.status = 1;
  task.ResetLastRun(TaskStore::NeverRunPlaceholder(language));
  return task;
}

// Only Ok, the name, the path and the time are reset; time goes back to 10:00.
void TaskEditor::ClearAfterSave() {
  ui_.Ok->setEnabled(false);
  ui_.Rx_Name_edit->clear();
  ui_.Rx_path_edit->clear();
  ui_.Rx_time_start->setText(QStringLiteral("10:00"));
}

// Leaves the name and path as they are.
void TaskEditor::ResetFields() {
  ui_.Rx_time_start->setText(QStringLiteral("10:00"));
  ui_.TestAt->setCurrentIndex(0);
  ui_.File_test->setCurrentIndex(0);
  ui_.Action->setCurrentIndex(0);
  ui_.Panel2->setVisible(true);
  ui_.Panel2->setFrameShape(QFrame::NoFrame);
  ui_.Panel3->setVisible(false);
  ui_.Panel4->setVisible(false);
}

// Ok follows the path only while the name is non-empty; emptying the name leaves Ok as it was.
void TaskEditor::Rx_Name_editChange() {
  if (ui_.Rx_Name_edit->text().isEmpty()) return;
  ui_.Ok->setEnabled(!ui_.Rx_path_edit->text().isEmpty());
}

void TaskEditor::Rx_path_editChange() { Rx_Name_editChange(); }

// A valid time unlocks the date and the recurrence list and moves the focus on to the date.
void TaskEditor::Rx_time_startExit() {
  if (ReadTime(ui_.Rx_time_start->text())) {
    ui_.DateofStart->setEnabled(true);
    ui_.TestAt->setEnabled(true);
    ui_.DateofStart->setFocus(Qt::TabFocusReason);
    return;
  }
  // Set before the focus goes back, so that the DateofStartExit queued by the date field's
  // FocusOut still sees it; zero-delay timers run in the order they were posted.
  rejectingTime_ = true;
  prompts_.ShowError(sched::Caption(), QStringLiteral("Incorect time"));
  ui_.TestAt->setEnabled(false);
  ui_.DateofStart->setEnabled(false);
  ui_.Rx_time_start->setText(kBlankTime);
  ui_.Rx_time_start->setFocus(Qt::OtherFocusReason);
  // The focus events of the way back are delivered before this runs.
  QTimer::singleShot(0, this, [this] { rejectingTime_ = false; });
}

void TaskEditor::DateofStartExit() {
  if (rejectingTime_) return;
  ui_.TestAt->setEnabled(true);
}

// Shows the panel for the user's choice and turns Ok on.
void TaskEditor::TestAtChange() {
  ShowRecurrencePanel(ui_.TestAt->currentIndex());
  ui_.Ok->setEnabled(true);
}

// Acts on the first change only, until ClearProgress.
void TaskEditor::File_testChange() {
  if (fileListChanged_) return;
  fileListChanged_ = true;
  ui_.Action->setEnabled(true);
}

// Leaving File_test enables Action whatever was chosen.
void TaskEditor::File_testExit() { ui_.Action->setEnabled(true); }

// Enables N_day on the first change, and only while Daily is chosen.
void TaskEditor::ActionChange() {
  if (actionListChanged_) return;
  actionListChanged_ = true;
  if (ui_.TestAt->currentIndex() == Daily) ui_.N_day->setEnabled(true);
}

// N_day is usable only while the every-n-days button is checked.
void TaskEditor::RecurrenceRadioClick() { ui_.N_day->setEnabled(ui_.everynday->isChecked()); }

// The folder dialog starts at the path field's text; a cancel leaves the field unchanged.
void TaskEditor::BrowseForPath() {
  if (const auto folder = dialogs_.ExistingFolder(ui_.Rx_path_edit->text()))
    ui_.Rx_path_edit->setText(*folder);
}

}  // namespace sched

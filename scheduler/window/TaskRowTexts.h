#pragma once

#include <QString>
#include <QStringList>

#include "common/LanguageId.h"
#include "scheduler/core/ScheduledTask.h"

namespace sched {

class TextTable;

// What a task's row in the list reads, column by column, in a language.
namespace TaskRowTexts {
constexpr int kColumns = 8;

// "Worked" for an enabled task, "Stoped" for a disabled one, nothing for any other status.
QString StatusText(const ScheduledTask& task, LanguageId language, const sched::TextTable& texts);
// "Everyday", "Every 3 day", "Every Monday", "Test on the 1-st day of every month"; nothing for
// a recurrence the scheduler does not know.
QString RecurrenceText(const ScheduledTask& task, LanguageId language,
                       const sched::TextTable& texts);
// Status, name, recurrence, time, start date, path, switches and last run.
QStringList Cells(const ScheduledTask& task, LanguageId language, const sched::TextTable& texts);
}  // namespace TaskRowTexts

}  // namespace sched

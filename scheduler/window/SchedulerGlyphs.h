#pragma once

#include <QIcon>

namespace sched {

// The scheduler's pictures, drawn by the program itself: the tray's start and state pictures
// and the task list's buttons.
namespace SchedulerGlyphs {
// The tray icon before the first state change and the window's icon: a clock face.
QIcon Application();
// The two state pictures: the scheduler runs (green hand) or is stopped (red bar).
QIcon Running();
QIcon Stopped();
QIcon RunTask();
QIcon StopTask();
QIcon EditTask();
QIcon NewTask();
QIcon DeleteTask();
QIcon Help();
QIcon Ok();
}  // namespace SchedulerGlyphs

}  // namespace sched

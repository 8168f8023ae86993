/*
 * Runs a start-up callback once, on the first of: window activation, an explicit Run, or a
 * zero-delay timer queued at the first show.
 */
#include "common/window/FirstActivation.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "platform/HandlerGuard.h"

namespace windowkit {

FirstActivation::FirstActivation(QWidget& window, std::function<void()> startUp)
    : QObject(&window), window_(window), startUp_(Guarded(std::move(startUp))) {
  window.installEventFilter(this);
}

void FirstActivation::Run() {
  if (done_) return;
  // Set before the call, so a start-up that shows or activates the window again does not run
  // twice.
  done_ = true;
  startUp_();
}

bool FirstActivation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && !done_) {
    if (event->type() == QEvent::WindowActivate) Run();
    // The timer uses this object as its context, so it never fires after the filter is gone.
    if (event->type() == QEvent::Show) QTimer::singleShot(0, this, [this] { Run(); });
  }
  return false;
}

}  // namespace windowkit

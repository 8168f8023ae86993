/*
 * Both run Qt's event loop over the pending events; WaitForEvents first blocks until one arrives.
 */
#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QEventLoop>

void QtEventPump::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::WaitForEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

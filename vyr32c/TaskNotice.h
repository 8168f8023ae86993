#pragma once

#include <QByteArray>

#include "vyr32c/ConsoleCommand.h"

// The task report notice (platform/TaskNoticeLine): asks the scheduler that started this scan to
// show the task's log.
namespace TaskNotice {

// Sends the notice. False when nobody listens there (the scheduler has ended, say), when the
// listener is another user's, when the path is too long for a socket, or when the runtime
// folder is not the user's private one (said on stderr); never blocks.
bool Send(const NoticeTarget& target);

}  // namespace TaskNotice

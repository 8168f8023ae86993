#pragma once

#include <QByteArray>

#include "vyr32c/ConsoleCommand.h"

// The task report notice: asks the scheduler that started this scan to show the task's log.
// The scheduler listens on a Unix socket named after its handle in the user's runtime folder;
// the notice is one line, "3025 <task>\n".
namespace TaskNotice {

// $XDG_RUNTIME_DIR/vyr/sched.<handle>, or /tmp/vyr-<uid>/sched.<handle> without that variable.
QByteArray SocketPath(std::uint32_t handle);

// Sends the notice. False when nobody listens there (the scheduler has ended, say), when the
// listener is another user's, when the path is too long for a socket, or when the runtime
// folder is not the user's private one (said on stderr); never blocks.
bool Send(const NoticeTarget& target);

}  // namespace TaskNotice

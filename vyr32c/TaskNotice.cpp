/*
 * Tells the scheduler to show a task's log: it connects to the scheduler's Unix socket, named from
 * the target's handle, and sends one notice line. The line is sent only when the runtime folder is
 * private and the listener runs as this user.
 */
#include "vyr32c/TaskNotice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstring>

#include "platform/RuntimeFolder.h"
#include "platform/TaskNoticeLine.h"

namespace TaskNotice {

bool Send(const NoticeTarget& target) {
  // Whoever else can write in the folder could stand in for the scheduler there.
  const RuntimeFolder::Choice runtime = RuntimeFolder::Private();
  if (!runtime.Usable()) {
    std::fprintf(stderr, "vyr32c: %s; the task report notice is not sent.\n", qPrintable(runtime.problem));
    return false;
  }
  // In runtime.path.
  const QByteArray path = QFile::encodeName(TaskNoticeLine::SocketPath(target.handle));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // address is zeroed and the path must be strictly shorter than sun_path, so a terminating zero
  // always remains; a path of equal length is refused.
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

  // Non-blocking, so neither connect nor send waits on a slow or busy listener; either then simply
  // fails.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // Only our own user's scheduler hears about our scans.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid()) {
      const QByteArray line = TaskNoticeLine::Line(target.task);
      // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A partial send counts
      // as not sent.
      sent = ::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) ==
             line.size();
    }
  }
  // The socket is closed on every path once it was made.
  close(fd);
  return sent;
}

}  // namespace TaskNotice

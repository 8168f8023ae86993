#include "vyr32c/TaskNotice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace TaskNotice {

QByteArray SocketPath(std::uint32_t handle) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const QByteArray folder = runtime && *runtime
                                ? QByteArray(runtime) + "/vyr"
                                : "/tmp/vyr-" + QByteArray::number(getuid());
  return folder + "/sched." + QByteArray::number(handle);
}

bool Send(const NoticeTarget& target) {
  const QByteArray path = SocketPath(target.handle);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // Only our own user's scheduler hears about our scans.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid()) {
      const QByteArray line = "3025 " + QByteArray::number(target.task) + '\n';
      sent = ::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) ==
             line.size();
    }
  }
  close(fd);
  return sent;
}

}  // namespace TaskNotice

/*
 * Turns SIGTERM and SIGHUP into a Qt signal through a self-pipe whose ends are static, so the
 * handler can reach them; this is why only one instance may exist.
 */
#include "platform/SessionEndSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {
int pipeEnds[2] = {-1, -1};

// Only write() is called here, and errno is restored so the interrupted code sees no change. On a
// full non-blocking pipe the byte is dropped, but the pipe is already readable.
void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
  errno = saved;
}
}  // namespace

SessionEndSignal::SessionEndSignal(QObject* parent) : QObject(parent) {
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("The session's end cannot be watched: no pipe");
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Draining until the non-blocking read fails folds several signals into one Received.
    while (read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    emit Received();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

SessionEndSignal::~SessionEndSignal() {
  // The handlers are reset before the pipe closes, so a late signal never writes to a closed
  // descriptor.
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  notifier_.reset();
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

#include "platform/ShellOpen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <vector>

#include "platform/posix/FileIo.h"

extern char** environ;

namespace {

constexpr int kOpened = 1;
constexpr int kNotOpened = 0;

long long MonotonicMs() {
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The watcher between us and the launcher. Only async-signal-safe calls: the parent may have
// other threads. It reports whether a program took the document and ends, so the launcher (or
// the viewer it became) is never our child: it outlives the program and is never killed by it.
[[noreturn]] void WatchLauncher(const char* program, char* const* argv, int reportFd, int waitMs) {
  ::setsid();  // keys typed in the terminal that started us do not reach the viewer
  int result = kNotOpened;
  const pid_t launcher = ::fork();
  if (launcher == 0) {
    ::execve(program, argv, environ);
    ::_exit(127);
  }
  if (launcher > 0) {
    const long long deadline = MonotonicMs() + waitMs;
    for (;;) {
      int status = 0;
      const pid_t done = posix::RetryOnInterrupt([&] { return ::waitpid(launcher, &status, WNOHANG); });
      if (done == launcher) {
        result = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kOpened : kNotOpened;
        break;
      }
      if (done < 0) break;
      if (MonotonicMs() >= deadline) {
        result = kOpened;  // still running: it has become the viewer
        break;
      }
      ::poll(nullptr, 0, 20);
    }
  }
  (void)!::write(reportFd, &result, sizeof result);
  ::_exit(0);
}

// Runs xdg-open on `target`: true when it reported success or still runs after `waitMs`.
bool RunLauncher(const QString& launcher, const QString& target, int waitMs) {
  // Everything the children need is built before fork: they must not allocate.
  QByteArray program = QFile::encodeName(launcher);
  QByteArray argument = QFile::encodeName(target);
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t watcher = ::fork();
  if (watcher < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (watcher == 0) {
    ::close(pipeFds[0]);
    WatchLauncher(program.constData(), argv.data(), pipeFds[1], waitMs);
  }
  ::close(pipeFds[1]);
  {
    // The window keeps painting while the launcher decides; the report or the watcher's end
    // makes the pipe readable.
    QEventLoop loop;
    QSocketNotifier readable(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
  }
  int result = kNotOpened;
  const ssize_t n = posix::RetryOnInterrupt([&] { return ::read(pipeFds[0], &result, sizeof result); });
  ::close(pipeFds[0]);
  posix::RetryOnInterrupt([&] { return ::waitpid(watcher, nullptr, 0); });
  return n == static_cast<ssize_t>(sizeof result) && result == kOpened;
}

}  // namespace

bool DesktopShellOpen::OpenUrl(const QUrl& url) {
  // Qt starts xdg-open and reports success whatever it finds; only its exit status tells
  // whether a program took the document.
  const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (launcher.isEmpty()) return QDesktopServices::openUrl(url);
  const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
  return RunLauncher(launcher, target, launcherWaitMs_);
}

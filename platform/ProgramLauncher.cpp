#include "platform/ProgramLauncher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/posix/FileIo.h"

extern char** environ;

namespace {

// Only async-signal-safe calls from here on: the parent may have other threads.
[[noreturn]] void RunGrandchild(const char* program, char* const* argv, const char* folder,
                                int reportFd) {
  int err = 0;
  if (::chdir(folder) != 0) {
    err = errno;
  } else {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
      err = errno;
    } else {
      if (null > 2) ::close(null);
      ::execve(program, argv, environ);
      err = errno;
    }
  }
  (void)!::write(reportFd, &err, sizeof err);
  ::_exit(127);
}

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

ProgramLauncher::Result DetachedLauncher::Start(const QByteArray& program,
                                                const QList<QByteArray>& arguments,
                                                const QByteArray& workingFolder) {
  // Everything the children need is built before fork: they must not allocate.
  std::vector<QByteArray> owned;
  owned.reserve(static_cast<std::size_t>(arguments.size()) + 1);
  owned.push_back(program);
  for (const QByteArray& a : arguments) owned.push_back(a);
  std::vector<char*> argv;
  for (QByteArray& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  const QByteArray folder = workingFolder;

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {false, ErrorText(errno)};

  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return {false, ErrorText(err)};
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    ::setsid();  // no controlling terminal
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      const int err = errno;
      (void)!::write(pipeFds[1], &err, sizeof err);
      ::_exit(127);
    }
    if (grandchild == 0) RunGrandchild(owned.front().constData(), argv.data(), folder.constData(), pipeFds[1]);
    ::_exit(0);  // the grandchild goes to init: nothing of it stays with us
  }
  ::close(pipeFds[1]);
  int status = 0;
  posix::RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
  int err = 0;
  const ssize_t n = posix::RetryOnInterrupt([&] { return ::read(pipeFds[0], &err, sizeof err); });
  ::close(pipeFds[0]);
  if (n == static_cast<ssize_t>(sizeof err)) return {false, ErrorText(err)};
  return {true, {}};
}

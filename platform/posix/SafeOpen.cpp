#include "platform/posix/SafeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/ExaminedFile.h"
#include "platform/posix/RetryOnInterrupt.h"

namespace posix {

namespace {

int Fail(int fd, int error) {
  if (fd >= 0) ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

int OpenRegularForWrite(const char* path, int flags, mode_t mode) {
  // Say "not a regular file" for what exists and is not one, rather than the error that
  // opening it for writing would give (EISDIR, ENXIO for a FIFO without a reader, ...).
  struct stat st {};
  if (::lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return Fail(-1, kNotRegularFile);

  // O_TRUNC waits until the descriptor is known to be a regular file; O_NONBLOCK keeps a FIFO
  // swapped in meanwhile from blocking the open.
  const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = RetryOnInterrupt([&] { return ::open(path, openFlags, mode); });
  if (fd < 0) return -1;  // ELOOP for a link

  if (::fstat(fd, &st) != 0) return Fail(fd, errno);
  if (!S_ISREG(st.st_mode)) return Fail(fd, kNotRegularFile);
  if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    return Fail(fd, errno);
  if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) return Fail(fd, errno);
  return fd;
}

std::string ErrorText(int error) {
  if (error == ELOOP) return "it is a symbolic link, which is not followed";
  if (error == kNotRegularFile) return "it is not a regular file";
  if (error == kChangedSinceExamined) return "it changed since it was examined";
  return std::strerror(error);
}

bool MoveAside(const char* path, const char* oldPath) {
  struct stat st {};
  if (::lstat(path, &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : kNotRegularFile;
    return false;
  }
  return std::rename(path, oldPath) == 0;
}

}  // namespace posix

/*
 * Reads and writes whole files through plain descriptors, each system call retried on EINTR.
 * ReadRegularFile judges the descriptor it actually opened with fstat before ReadAll fills the
 * string. AppendToFile opens through OpenRegularForWrite before WriteAll, so a name swapped
 * meanwhile is judged by what was opened. ReplaceFile writes a hidden temporary beside the target,
 * flushes it, renames it over the name and then flushes the folder.
 */
#include "platform/posix/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/SafeOpen.h"

namespace posix {

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // For "a/b" this gives "a", for "/b" it gives "/", and for "b" it gives ".".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadAll(int fd, std::string& out, std::size_t limit) {
  const std::size_t start = out.size();
  char buffer[65536];
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    // The overshoot stays in `out` so the caller can tell too much from exactly enough: with limit
    // 10 and 12 bytes read, `out` grows by 12.
    if (out.size() - start > limit) return true;
  }
}

int ReadRegularFile(const char* path, std::string& out, std::size_t limit) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) return errno;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
  } else if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    error = EFBIG;
  } else {
    out.clear();
    out.reserve(static_cast<std::size_t>(st.st_size));
    if (!ReadAll(fd, out, limit)) {
      error = errno;
    } else if (out.size() > limit) {  // it grew while being read
      error = EFBIG;
    }
  }
  ::close(fd);
  return error;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return false;
    // A write that takes no bytes would loop forever, so it is reported as a full disk instead.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool AppendToFile(const char* path, std::string_view bytes, mode_t mode) {
  const int fd = OpenRegularForWrite(path, O_WRONLY | O_APPEND | O_CREAT, mode);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  const int error = errno;
  ::close(fd);
  errno = error;
  return written;
}

int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, bool keepMode) {
  const std::string folder = ParentFolder(path);
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  // Same folder, so the rename cannot cross filesystems; the name stays within NAME_MAX.
  std::string temporary = folder + "/." + name.substr(0, 200) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  // lstat is used, so a link at PATH passes no mode on and the given MODE stays.
  if (keepMode && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  int error = 0;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  // On any failure the temporary is unlinked and PATH is left as it was.
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace posix

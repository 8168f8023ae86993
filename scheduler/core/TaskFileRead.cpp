/*
 * Reads the task file in one bounded pass and records a stamp of its identity, size and times, so
 * callers can tell whether it changed since. ReadTaskFile takes the stamp from the open descriptor
 * rather than the path. That way the stamp and the bytes describe the same file even if the path
 * is renamed over meanwhile.
 */
#include "scheduler/core/TaskFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/FileIo.h"

namespace {

std::int64_t Nanoseconds(const timespec& t) {
  // For example, 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

TaskFileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<TaskFileStamp> StampTaskFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampOf(st);
}

TaskFileRead ReadTaskFile(const std::string& path, std::size_t limit) {
  TaskFileRead read;
  // O_NONBLOCK keeps the open from waiting for a FIFO writer. O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Only "no such file" or a non-directory in the path counts as Missing. Any other error, such
    // as EACCES, gives Unreadable, which forbids writing over the file.
    read.state = errno == ENOENT || errno == ENOTDIR ? TaskFileRead::State::Missing
                                                     : TaskFileRead::State::Unreadable;
    return read;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    read.state = TaskFileRead::State::Unreadable;
  } else if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    read.state = TaskFileRead::State::TooLarge;
    read.stamp = StampOf(st);
  } else {
    read.state = TaskFileRead::State::Whole;
    read.stamp = StampOf(st);
    read.bytes.reserve(static_cast<std::size_t>(st.st_size));
    if (!posix::ReadAll(fd, read.bytes, limit)) {
      read.state = TaskFileRead::State::Unreadable;
    } else if (read.bytes.size() > limit) {  // it grew while being read
      read.state = TaskFileRead::State::TooLarge;
    }
    // Bytes survive only for a Whole read, so a partial or oversized read never looks like file
    // content.
    if (read.state != TaskFileRead::State::Whole) read.bytes.clear();
  }
  ::close(fd);
  return read;
}

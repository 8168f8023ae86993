#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What identifies one version of the task file without reading it: a change by anyone (a
// rename over it, a write in place, even one that keeps the size) changes at least one field.
struct TaskFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;

  bool operator==(const TaskFileStamp&) const = default;
};

// The stamp of the file at `path` as it is now; nothing when it does not exist or is no
// regular file.
std::optional<TaskFileStamp> StampTaskFile(const std::string& path);

// One read of the task file, bounded: a junk file of any size costs at most `limit` bytes.
struct TaskFileRead {
  enum class State {
    Missing,     // no such file: reads as empty, may be written anew
    Whole,       // `bytes` holds the file
    TooLarge,    // more than the limit: not read, and never to be written over
    Unreadable,  // exists but cannot be read (or is no regular file): never to be written over
  };
  State state = State::Missing;
  std::string bytes;
  std::optional<TaskFileStamp> stamp;  // of the file that was read

  bool MayBeReplaced() const { return state == State::Missing || state == State::Whole; }
};

// Never blocks on a FIFO or a device.
TaskFileRead ReadTaskFile(const std::string& path, std::size_t limit);

#pragma once

#include <unistd.h>

#include <utility>

namespace posix {

// Owns an open file descriptor and closes it when it goes; -1 owns nothing.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes it now; false when close() reports an error (a write that did not reach the file).
  bool Close() { return ::close(release()) == 0; }

 private:
  int fd_;
};

}  // namespace posix

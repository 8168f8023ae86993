#pragma once

// System calls that a signal may interrupt, called again. Plain POSIX, no Qt.

#include <cerrno>

namespace posix {

// Calls `call` again for as long as it fails with EINTR; returns its last result.
template <class Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace posix

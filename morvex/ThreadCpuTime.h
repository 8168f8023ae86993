#pragma once

#include <time.h>

#include <chrono>

namespace morvex {

// The processor time the calling thread has used. Unlike the wall clock it stands still while
// the thread waits for a processor that other work holds, so a busy machine does not make the
// work look slow.
inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace morvex

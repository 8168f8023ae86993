#pragma once

#include <cstddef>

namespace morvex {

// While one exists, reading a page of the given mapped range that its file no longer backs (the
// file was truncated under the mapping) does not end the process with SIGBUS: the page is
// replaced by a page of zeros, the read goes on, and faulted() tells that it happened. A SIGBUS
// anywhere else goes to the handler that was there before. Guards of different threads (engine
// workers, each mapping a file of its own) exist at once, up to kMaxGuards; a mapping beyond
// those is not guarded.
class MappingGuard {
 public:
  MappingGuard(const void* begin, size_t size);
  ~MappingGuard();
  MappingGuard(const MappingGuard&) = delete;
  MappingGuard& operator=(const MappingGuard&) = delete;

  bool faulted() const;

  static constexpr size_t kMaxGuards = 512;

 private:
  int slot_ = -1;
};

}  // namespace morvex

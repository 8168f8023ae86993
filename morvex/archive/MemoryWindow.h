#pragma once

#include <algorithm>
#include <cstddef>

namespace morvex {

// The bytes of members that one archive walk may hold in memory at once, over all its levels:
// each level keeps its member while the archive inside it is walked. What does not fit goes to
// a temporary file (MemberBytes).
class MemoryWindow {
 public:
  explicit MemoryWindow(size_t size) : size_(size) {}

  size_t free() const { return size_ - used_; }
  // bytes must be free.
  void Take(size_t bytes) {
    used_ += bytes;
    peak_ = std::max(peak_, used_);
  }
  void Give(size_t bytes) { used_ -= bytes; }
  // The most bytes taken at once since the last ResetPeak.
  size_t peak() const { return peak_; }
  void ResetPeak() { peak_ = used_; }

 private:
  size_t size_;
  size_t used_ = 0;
  size_t peak_ = 0;
};

}  // namespace morvex

#pragma once

#include <atomic>
#include <cstddef>

namespace morvex {

// One stop flag per engine (the started one and each worker), so that a call that begins forgets
// only a stop that came before it on its own engine, never one meant for the others still at
// work. StopScan may come from a signal handler or from inside ExternalProcessMessages, and must
// work whether or not an engine exists: the flags live in one table for the whole process, and
// StopScan sets every one of them, which is safe in a signal handler and never touches memory an
// engine gave back.
class StopFlags {
 public:
  static constexpr size_t kCapacity = 1024;

  // A flag of its own for a new engine; null when every one is taken.
  static std::atomic<bool>* Take() {
    for (size_t i = 0; i < kCapacity; ++i) {
      bool free = false;
      if (taken_[i].compare_exchange_strong(free, true)) return &flags_[i];
    }
    return nullptr;
  }
  static void Give(std::atomic<bool>* flag) {
    if (flag) taken_[static_cast<size_t>(flag - flags_)].store(false);
  }
  static void StopAll() {
    for (std::atomic<bool>& flag : flags_) flag.store(true);
  }

 private:
  static inline std::atomic<bool> flags_[kCapacity] = {};
  static inline std::atomic<bool> taken_[kCapacity] = {};
};

static_assert(std::atomic<bool>::is_always_lock_free, "StopScan must be signal-safe");

}  // namespace morvex

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

#include "morvex/morvex.h"

namespace morvex {

// Gives the host its ExternalProcessMessages at least every kInterval of engine work and
// tells long loops when StopScan was called (also from inside that callback or a signal).
class Pacer {
 public:
  static constexpr std::chrono::milliseconds kInterval{20};

  Pacer(const std::atomic<bool>& stop, ExternalProcessMessagesFn processMessages)
      : stop_(stop), processMessages_(processMessages) {}

  // Start of a call: the engine's work is counted from here.
  void Begin() { last_ = Clock::now(); }
  // Between chunks of work: lets the host in when the interval has passed.
  // Returns true when the call should stop.
  bool Checkpoint();
  // Before a step that cannot be interrupted: lets the host in now unless it just ran.
  bool BeforeLongStep();
  // Before the engine changes a file: lets the host in now, whenever it last ran.
  bool BeforeAction();
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
  // Work of the engine's own that is done each time the host is let in; returns the work that
  // was set before, so that a step can add its own for a while and put it back.
  std::function<void()> OnEachInterval(std::function<void()> work) {
    return std::exchange(eachInterval_, std::move(work));
  }

 private:
  using Clock = std::chrono::steady_clock;
  void LetHostIn();

  const std::atomic<bool>& stop_;
  ExternalProcessMessagesFn processMessages_;
  std::function<void()> eachInterval_;
  Clock::time_point last_{};
};

}  // namespace morvex

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace morvex {

// One thread of the engine's own that runs one job at a time for the calling thread. The caller
// is not blocked by the job: it waits in slices and does its own work between them (lets the
// host in, passes a stop on), so that everything the host sees still happens on its thread.
class HelperThread {
 public:
  enum class Ended {
    Finished,    // the job ran to its end
    Abandoned,   // the caller stopped waiting; the job goes on to its end on the helper thread
    NotStarted,  // the helper thread could not be started: the job did not run
  };

  HelperThread() = default;
  // Waits for a job still at work.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs job on the helper thread and returns when it has ended; between() runs on the calling
  // thread after every slice of waiting.
  Ended Run(std::function<void()> job, std::chrono::milliseconds slice,
            const std::function<void()>& between);
  // The same, but once abandon() says so after a slice the caller waits no longer: the job then
  // owns whatever it uses, and the helper thread finishes it and runs nothing else meanwhile. A
  // later Run first waits for it, in slices too (Abandoned again when abandon() says so then).
  Ended Run(std::function<void()> job, std::chrono::milliseconds slice,
            const std::function<void()>& between, const std::function<bool()>& abandon);

 private:
  // Waits in slices until no job is at work; false when abandon() said so first.
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds slice,
                const std::function<void()>& between, const std::function<bool()>& abandon);
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> job_;  // the job at work, or waiting for the thread
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace morvex

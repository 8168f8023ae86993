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
  HelperThread() = default;
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs job on the helper thread and returns when it has ended; between() runs on the calling
  // thread after every slice of waiting. False when the helper thread could not be started
  // (the job did not run).
  bool Run(const std::function<void()>& job, std::chrono::milliseconds slice,
           const std::function<void()>& between);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void()>* job_ = nullptr;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace morvex

#include "morvex/HelperThread.h"

#include <system_error>

namespace morvex {

HelperThread::~HelperThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

HelperThread::Ended HelperThread::Run(std::function<void()> job, std::chrono::milliseconds slice,
                                      const std::function<void()>& between) {
  return Run(std::move(job), slice, between, nullptr);
}

HelperThread::Ended HelperThread::Run(std::function<void()> job, std::chrono::milliseconds slice,
                                      const std::function<void()>& between,
                                      const std::function<bool()>& abandon) {
  if (!thread_.joinable()) {
    // Started on first use: an engine that never scans has no thread.
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return Ended::NotStarted;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // A job abandoned before may still be at work.
  if (!WaitIdle(lock, slice, between, abandon)) return Ended::Abandoned;
  job_ = std::move(job);
  busy_ = true;
  wake_.notify_one();
  return WaitIdle(lock, slice, between, abandon) ? Ended::Finished : Ended::Abandoned;
}

bool HelperThread::WaitIdle(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds slice,
                            const std::function<void()>& between,
                            const std::function<bool()>& abandon) {
  while (!done_.wait_for(lock, slice, [this] { return !busy_; })) {
    lock.unlock();
    between();
    const bool stopWaiting = abandon && abandon();
    lock.lock();
    if (stopWaiting && busy_) return false;
  }
  return true;
}

void HelperThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || busy_; });
    if (!busy_) return;
    std::function<void()> job = std::move(job_);
    lock.unlock();
    job();
    // What the job holds goes with it, on this thread, before the next one is taken.
    job = nullptr;
    lock.lock();
    busy_ = false;
    done_.notify_all();
  }
}

}  // namespace morvex

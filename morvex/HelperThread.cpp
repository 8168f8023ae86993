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

bool HelperThread::Run(const std::function<void()>& job, std::chrono::milliseconds slice,
                       const std::function<void()>& between) {
  if (!thread_.joinable()) {
    // Started on first use: an engine that never scans has no thread.
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  wake_.notify_one();
  while (!done_.wait_for(lock, slice, [this] { return job_ == nullptr; })) {
    lock.unlock();
    between();
    lock.lock();
  }
  return true;
}

void HelperThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
    if (quit_) return;
    const std::function<void()>* job = job_;
    lock.unlock();
    (*job)();
    lock.lock();
    job_ = nullptr;
    done_.notify_one();
  }
}

}  // namespace morvex

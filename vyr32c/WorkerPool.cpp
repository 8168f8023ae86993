/*
 * Runs the examining threads and the queue between them and the walk. The constructor starts one
 * thread per examiner, each running Work. The walk thread calls ShareFolder and Submit, and Finish
 * closes the queue and joins every thread; the destructor calls Finish too. The queue, the
 * counters and the flags are read and changed only under lock_. The waits are timed so that a stop
 * set from a signal is seen within kStopCheck.
 */
#include "vyr32c/WorkerPool.h"

#include <fcntl.h>

#include <chrono>
#include <utility>

#include "scanner/engine/EngineCallbacks.h"

namespace {
// A stop comes from a signal handler, which cannot wake anyone: waits look at it this often.
constexpr std::chrono::milliseconds kStopCheck{100};
}  // namespace

WorkerPool::WorkerPool(const std::vector<ObjectExaminer*>& examiners,
                       std::function<void(ObjectExaminer&)> collect, const std::atomic<bool>& stop)
    : collect_(std::move(collect)), stop_(stop), capacity_(examiners.size() * kQueuedPerThread) {
  for (ObjectExaminer* examiner : examiners)
    threads_.emplace_back([this, examiner] { Work(*examiner); });
}

WorkerPool::~WorkerPool() { Finish(); }

WorkerPool::Folder WorkerPool::ShareFolder(int fd) {
  {
    std::unique_lock<std::mutex> lock(lock_);
    while (heldFolders_ >= kHeldFolders && !stop_.load()) folderGiven_.wait_for(lock, kStopCheck);
    // After a stop no descriptor is handed out, and the held count is not raised.
    if (stop_.load()) return nullptr;
    ++heldFolders_;
  }
  // The copy lets the walk close its own descriptor while queued files still use the folder.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  // The deleter returns the slot and wakes one ShareFolder waiter. It also undoes the count when
  // dup fails, through give(nullptr), as deleting null does nothing.
  const auto give = [this](const posix::Descriptor* folder) {
    delete folder;
    {
      const std::lock_guard<std::mutex> lock(lock_);
      --heldFolders_;
    }
    folderGiven_.notify_one();
  };
  if (copy < 0) {
    give(nullptr);
    return nullptr;
  }
  return Folder(new posix::Descriptor(copy), give);
}

void WorkerPool::Submit(File file) {
  std::unique_lock<std::mutex> lock(lock_);
  if (queue_.size() >= capacity_) {
    walkWaits_ = true;
    while (queue_.size() > capacity_ / 2 && !stop_.load()) taken_.wait_for(lock, kStopCheck);
    walkWaits_ = false;
  }
  // After a stop the file is dropped, and its share of the folder descriptor goes with it.
  if (stop_.load()) return;
  queue_.push_back(std::move(file));
  // idle_ is read under the lock; the notify comes after unlocking so the woken thread does not
  // block on lock_ at once.
  const bool wake = idle_ > 0;
  lock.unlock();
  if (wake) queued_.notify_one();
}

void WorkerPool::Finish() {
  {
    const std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
  }
  queued_.notify_all();
  // The joinable check lets the destructor's Finish run harmlessly after an explicit one.
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

void WorkerPool::Work(ObjectExaminer& examiner) {
  // The engine calls back on this thread: its calls reach this thread's examiner.
  EngineCallbacks::SetThreadHost(&examiner);
  for (;;) {
    File file;
    bool wakeWalk = false;
    {
      std::unique_lock<std::mutex> lock(lock_);
      ++idle_;
      while (queue_.empty() && !closed_) queued_.wait_for(lock, kStopCheck);
      --idle_;
      // The loop ends only when the queue is empty and closed, so every file queued before Finish
      // is taken first.
      if (queue_.empty()) break;
      file = std::move(queue_.front());
      queue_.pop_front();
      wakeWalk = walkWaits_ && queue_.size() <= capacity_ / 2;
    }
    if (wakeWalk) taken_.notify_one();
    // After a stop, files are still taken from the queue, so it empties and Finish can return, but
    // they are not examined.
    if (stop_.load()) continue;  // drained, not examined
    examiner.Examine(file.folder->get(), file.path);
    collect_(examiner);
    // Releases this file's share of the folder descriptor. The last share closes it and frees a
    // slot for ShareFolder.
    file.folder.reset();
  }
  EngineCallbacks::SetThreadHost(nullptr);
}

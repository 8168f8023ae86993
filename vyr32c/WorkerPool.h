#pragma once

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/posix/Descriptor.h"
#include "vyr32c/ObjectExaminer.h"

// Examines the walk's files on threads, each with an examiner (over an engine worker) of its
// own. The walk hands the files over through a bounded queue, so that memory stays bounded
// whatever the tree; a file is examined, and treated, by the thread that takes it, through a
// descriptor of the folder the walk found it in (ShareFolder), held until the last of its files
// is done. After each object the thread passes its examiner to `collect`, which must be safe to
// call from any of them. Once `stop` is set, what is still queued is not examined.
class WorkerPool {
 public:
  using Folder = std::shared_ptr<const posix::Descriptor>;
  struct File {
    QByteArray path;
    Folder folder;
  };

  WorkerPool(const std::vector<ObjectExaminer*>& examiners,
             std::function<void(ObjectExaminer&)> collect, const std::atomic<bool>& stop);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // A descriptor of the folder open as `fd` for the files queued from it; waits while the queue
  // holds kHeldFolders of them already (a tree of one file per folder would otherwise hold a
  // descriptor per queued file). Null when none can be had.
  Folder ShareFolder(int fd);
  // Waits while the queue is full (and returns at once after a stop).
  void Submit(File file);
  // No more files: waits for the threads to finish what is queued.
  void Finish();

  static constexpr size_t kQueuedPerThread = 16;
  static constexpr size_t kHeldFolders = 256;

 private:
  void Work(ObjectExaminer& examiner);

  std::function<void(ObjectExaminer&)> collect_;
  const std::atomic<bool>& stop_;
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable queued_;  // a file came, or the walk ended
  std::condition_variable taken_;   // room in the queue
  std::condition_variable folderGiven_;  // a shared folder descriptor was closed
  size_t heldFolders_ = 0;
  std::deque<File> queue_;  // after what its folders' descriptors reach when they close
  bool closed_ = false;
  // The walk, once it found the queue full, sleeps until half of it is taken, and idle threads
  // are woken only when there are any: a wake-up per file would cost two thread switches each.
  bool walkWaits_ = false;
  size_t idle_ = 0;
  std::vector<std::thread> threads_;
};

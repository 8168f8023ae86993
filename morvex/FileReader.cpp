#include "morvex/FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "morvex/Pacer.h"
#include "platform/posix/FileIo.h"

namespace morvex {
namespace {

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

FileReader::FileReader() {
  // Whole files live in memory: refuse what could only end in the out-of-memory killer.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  maxFileBytes_ = pages > 0 && pageSize > 0
                      ? static_cast<size_t>(pages) / 2 * static_cast<size_t>(pageSize)
                      : size_t{1} << 32;
}

FileReader::~FileReader() {
  Unmap();
  Release();
}

FileReader::Outcome FileReader::Read(int folder, const char* name, Pacer& pacer,
                                     ChunkSink& sink) {
  Unmap();
  size_ = 0;
  failure_.clear();
  opened_ = {};
  readEnd_ = {};
  cutShort_ = false;
  struct stat st {};
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return FailNotRegular(st.st_mode);

  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  FdCloser closer(fd);
  // The name may have been given to something else since fstatat.
  if (fstat(fd, &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return FailNotRegular(st.st_mode);
  owner_ = st.st_uid;
  opened_ = FileIdentity::From(st);

  const size_t expected = static_cast<size_t>(st.st_size);
  if (expected >= kMapFrom) return ReadAndMap(fd, expected, pacer, sink);
  if (expected > maxFileBytes_) {
    failure_ = "File too large to be examined in memory";
    return Outcome::Failed;
  }
  if (expected >= kChunk) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const size_t limit = std::min(maxFileBytes_, expected + std::max(expected, kGrowthAllowance));
  // One byte more than expected, so a file that did not change ends with one short read.
  if (!Reserve(expected + 1, false)) return Fail(ENOMEM);

  for (;;) {
    if (size_ == capacity_) {
      if (size_ >= limit) break;
      if (!Reserve(std::min(limit, capacity_ * 2), true)) return Fail(ENOMEM);
    }
    const ssize_t n = posix::RetryOnInterrupt(
        [&] { return read(fd, buffer_ + size_, std::min(capacity_ - size_, kChunk)); });
    if (n < 0) return Fail(errno);
    if (n == 0) break;
    sink.Take(buffer_ + size_, static_cast<size_t>(n));
    size_ += static_cast<size_t>(n);
    if (pacer.Checkpoint()) return Outcome::Stopped;
  }
  // A write while the bytes were read shows in the file's times.
  if (fstat(fd, &st) == 0) readEnd_ = FileIdentity::From(st);
  cutShort_ = size_ < expected || static_cast<size_t>(st.st_size) < expected;
  return Outcome::Read;
}

FileIdentity FileReader::Identity() const {
  // A mapped file is read while it is examined: as it is now.
  if (mappedFd_ < 0) return readEnd_;
  struct stat st {};
  return fstat(mappedFd_, &st) == 0 ? FileIdentity::From(st) : FileIdentity();
}

FileReader::Outcome FileReader::ReadAndMap(int fd, size_t expected, Pacer& pacer,
                                           ChunkSink& sink) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (!Reserve(kChunk, false)) return Fail(ENOMEM);
  const size_t limit = expected + std::max(expected, kGrowthAllowance);
  size_t total = 0;
  while (total < limit) {
    const ssize_t n =
        posix::RetryOnInterrupt([&] { return read(fd, buffer_, std::min(kChunk, limit - total)); });
    if (n < 0) return Fail(errno);
    if (n == 0) break;
    sink.Take(buffer_, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
    if (pacer.Checkpoint()) return Outcome::Stopped;
  }
  // A file cut short while it was read is examined as it is now, and said to be cut short.
  struct stat st {};
  if (fstat(fd, &st) != 0) return Fail(errno);
  cutShort_ = total < expected || static_cast<size_t>(st.st_size) < expected;
  total = std::min(total, static_cast<size_t>(st.st_size));
  if (total == 0) return Outcome::Read;
  void* mapping = mmap(nullptr, total, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapping == MAP_FAILED) return Fail(errno);
  mapped_ = static_cast<uint8_t*>(mapping);
  size_ = total;
  guard_ = std::make_unique<MappingGuard>(mapped_, size_);
  mappedFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return Outcome::Read;
}

bool FileReader::Shrank() const {
  if (cutShort_) return true;
  if (!mapped_) return false;
  if (guard_->faulted()) return true;
  struct stat st {};
  return mappedFd_ >= 0 && fstat(mappedFd_, &st) == 0 && static_cast<size_t>(st.st_size) < size_;
}

void FileReader::ReleasePages() {
  // The mapping is the file's and read-only: dropped pages come back from the page cache.
  if (mapped_) madvise(mapped_, size_, MADV_DONTNEED);
}

void FileReader::Unmap() {
  if (!mapped_) return;
  munmap(mapped_, size_);
  mapped_ = nullptr;
  size_ = 0;
  guard_.reset();
  if (mappedFd_ >= 0) close(mappedFd_);
  mappedFd_ = -1;
}

void FileReader::TrimBuffer() {
  Unmap();
  if (capacity_ > kKeptCapacity) Release();
}

FileReader::HeldBytes::~HeldBytes() {
  guard.reset();
  if (mapped) munmap(mapped, mappedSize);
  if (mappedFd >= 0) close(mappedFd);
  if (buffer) munmap(buffer, capacity);
}

std::unique_ptr<FileReader::HeldBytes> FileReader::Detach() {
  std::unique_ptr<HeldBytes> held(new HeldBytes);
  held->buffer = std::exchange(buffer_, nullptr);
  held->capacity = std::exchange(capacity_, 0);
  if (mapped_) {
    held->mapped = std::exchange(mapped_, nullptr);
    held->mappedSize = size_;
    held->mappedFd = std::exchange(mappedFd_, -1);
    held->guard = std::move(guard_);
  }
  size_ = 0;
  return held;
}

void FileReader::Release() {
  if (buffer_) munmap(buffer_, capacity_);
  buffer_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

FileReader::Outcome FileReader::Fail(int error) {
  Unmap();
  size_ = 0;
  char text[256];
  failure_ = strerror_r(error, text, sizeof text);
  return Outcome::Failed;
}

FileReader::Outcome FileReader::FailNotRegular(unsigned mode) {
  if (S_ISDIR(mode)) return Fail(EISDIR);
  failure_ = S_ISLNK(mode) ? "Symbolic link, not followed" : "Not a regular file";
  return Outcome::Failed;
}

// The buffer is an anonymous mapping of its own: it costs nothing until the pages are read
// into, grows without copying (mremap) and goes back to the system whole.
bool FileReader::Reserve(size_t capacity, bool keepContents) {
  if (capacity <= capacity_) return true;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  capacity = (std::max(capacity, kChunk) + page - 1) / page * page;
  void* grown;
  if (buffer_ && keepContents) {
    grown = mremap(buffer_, capacity_, capacity, MREMAP_MAYMOVE);
  } else {
    Release();
    grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (grown == MAP_FAILED) return false;
  // Big files otherwise cost one page fault per 4 KiB read, which outweighs the read itself.
  madvise(grown, capacity, MADV_HUGEPAGE);
  buffer_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

}  // namespace morvex

/*
 * Holds one unpacked member's bytes: Room hands out space for the next part, Add claims it and
 * Seal fixes data() and size(). While the member is not spilled its bytes sit in one anonymous
 * mapping grown by mremap, and every byte of that mapping is taken from, and given back to, the
 * shared MemoryWindow. When Grow cannot fit the member, Spill writes what is held to an unnamed
 * temporary file, and later parts pass through part_ into it. Seal then trims the memory to whole
 * pages, or maps the file. Failures record errno in failure_ and return false.
 */
#include "morvex/archive/MemberBytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "morvex/FileMapping.h"
#include "morvex/archive/MemoryWindow.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/UnnamedTempFile.h"

namespace morvex {
namespace {

constexpr size_t kFirstCapacity = 64u << 10;
// data() of an empty member.
const uint8_t kNothing = 0;

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

size_t RoundUpToPage(size_t bytes) { return (bytes + PageSize() - 1) / PageSize() * PageSize(); }

std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

MemberBytes::MemberBytes(MemoryWindow& window) : window_(window) {}

MemberBytes::~MemberBytes() {
  mapping_.reset();
  FreeMemory();
  if (fd_ >= 0) close(fd_);
}

uint8_t* MemberBytes::Room(size_t bytes) {
  if (!spilled()) {
    // A Grow that fails is followed by Spill, which moves what is already held to the file; after
    // that every part goes through part_.
    if (capacity_ - size_ >= bytes || Grow(size_ + bytes)) return memory_ + size_;
    if (!Spill()) return nullptr;
  }
  // part_ is replaced only when a larger part is asked for, so one buffer serves all parts of a
  // spilled member.
  if (partCapacity_ < bytes) {
    part_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    partCapacity_ = bytes;
  }
  return part_.get();
}

bool MemberBytes::Add(size_t bytes) {
  // In memory the part already sits at memory_ + size_, so only a spilled member copies it
  // anywhere.
  if (spilled() && !posix::WriteAll(fd_, Bytes(part_.get(), bytes)))
    return Fail("this member's temporary file could not be written");
  size_ += bytes;
  return true;
}

bool MemberBytes::Seal() {
  // An empty member gets a pointer to a static byte, so data() is never null after Seal.
  data_ = &kNothing;
  if (!spilled()) {
    // What the member left unused goes back to the window, for the levels inside it.
    const size_t kept = RoundUpToPage(size_);
    if (kept == 0) {
      FreeMemory();
    } else if (kept < capacity_) {
      munmap(memory_ + kept, capacity_ - kept);
      window_.Give(capacity_ - kept);
      capacity_ = kept;
    }
    if (size_ > 0) data_ = memory_;
    return true;
  }
  part_.reset();
  partCapacity_ = 0;
  // A spilled member of zero bytes keeps data_ at kNothing, with no mapping.
  if (size_ == 0) return true;
  mapping_ = FileMapping::Map(fd_, size_);
  if (!mapping_) return Fail("this member's temporary file could not be mapped");
  data_ = mapping_->data();
  return true;
}

void MemberBytes::ReleasePages() {
  if (mapping_) mapping_->ReleasePages();
}

bool MemberBytes::faulted() const { return mapping_ && mapping_->faulted(); }

bool MemberBytes::Grow(size_t needed) {
  // The most this mapping may reach: for example, capacity 65536 and 100000 free gives (65536 +
  // 100000) / 4096 * 4096 = 163840; a need of 70000 then asks for max(70000, 131072) = 131072.
  const size_t most = (capacity_ + window_.free()) / PageSize() * PageSize();
  const size_t wanted =
      std::min(most, RoundUpToPage(std::max({needed, capacity_ * 2, kFirstCapacity})));
  // The window cannot hold the member; Room then spills it.
  if (wanted < needed) return false;
  // Its own mapping: grows without copying and goes back to the system whole.
  void* grown = memory_ ? mremap(memory_, capacity_, wanted, MREMAP_MAYMOVE)
                        : mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (grown == MAP_FAILED) return false;
  // capacity_ was taken before, so only the growth is taken now.
  window_.Take(wanted - capacity_);
  memory_ = static_cast<uint8_t*>(grown);
  capacity_ = wanted;
  return true;
}

bool MemberBytes::Spill() {
  fd_ = posix::OpenUnnamedTempFile();
  if (fd_ < 0) return Fail("no temporary file could be made for this member");
  if (!posix::WriteAll(fd_, Bytes(memory_, size_)))
    return Fail("this member's temporary file could not be written");
  FreeMemory();
  return true;
}

void MemberBytes::FreeMemory() {
  if (!memory_) return;
  munmap(memory_, capacity_);
  window_.Give(capacity_);
  memory_ = nullptr;
  capacity_ = 0;
}

bool MemberBytes::Fail(const char* what) {
  char text[256];
  // Engine workers run side by side: the reentrant form.
  failure_ = std::string(what) + ": " + strerror_r(errno, text, sizeof text);
  return false;
}

}  // namespace morvex

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace morvex {

class FileMapping;
class MemoryWindow;

// One member's bytes as they are unpacked. They grow in memory as data arrives (never from
// what a header claims) for as long as the walk's memory window has room; a member that
// outgrows it moves to an unnamed temporary file and goes on there, and once complete is read
// through a read-only mapping whose pages can be given back, as a large file is. Either way
// data() is the whole member.
class MemberBytes {
 public:
  explicit MemberBytes(MemoryWindow& window);
  ~MemberBytes();
  MemberBytes(const MemberBytes&) = delete;
  MemberBytes& operator=(const MemberBytes&) = delete;

  // Where the next part, up to `bytes` long, is to be written; nullptr when the member can be
  // held neither in memory nor in a temporary file (failure() says why).
  uint8_t* Room(size_t bytes);
  // The first `bytes` at Room() belong to the member now. False when the temporary file did
  // not take them.
  bool Add(size_t bytes);
  // No more parts: data() and size() are the member. False when a temporary file cannot be
  // mapped.
  bool Seal();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool spilled() const { return fd_ >= 0; }
  // Why the member could not be held, for the user.
  const std::string& failure() const { return failure_; }
  // Gives back the pages of a temporary file read so far.
  void ReleasePages();
  // A page of the temporary file could not be read back and read as zeros.
  bool faulted() const;

 private:
  // More memory within the window for at least `needed` bytes in all.
  bool Grow(size_t needed);
  // Moves the bytes to a temporary file and gives their memory back.
  bool Spill();
  void FreeMemory();
  bool Fail(const char* what);

  MemoryWindow& window_;
  uint8_t* memory_ = nullptr;  // an anonymous mapping of capacity_ bytes, taken from the window
  size_t capacity_ = 0;
  size_t size_ = 0;
  int fd_ = -1;  // the temporary file, once spilled
  std::unique_ptr<uint8_t[]> part_;  // a part on its way to the temporary file
  size_t partCapacity_ = 0;
  std::unique_ptr<FileMapping> mapping_;
  const uint8_t* data_ = nullptr;
  std::string failure_;
};

}  // namespace morvex

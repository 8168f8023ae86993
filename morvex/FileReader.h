#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "morvex/ChunkSink.h"

namespace morvex {

class Pacer;

// Reads a whole regular file with read() into one buffer that is reused between files.
// No mmap: a file truncated under a mapping raises SIGBUS. Anything that is not a regular
// file is refused before it is opened, and again after open, so a FIFO or a device is never
// read and never blocks.
class FileReader {
 public:
  enum class Outcome { Read, Failed, Stopped };

  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Hands every part to the sink as soon as it is read.
  Outcome Read(const char* path, Pacer& pacer, ChunkSink& sink);
  const uint8_t* data() const { return buffer_; }
  size_t size() const { return size_; }
  // Why the last Read failed, as text for the user.
  const std::string& failure() const { return failure_; }
  // Keeps the buffer for the next file unless one huge file made it huge.
  void TrimBuffer();

  static constexpr size_t kChunk = 1u << 20;
  static constexpr size_t kKeptCapacity = 64u << 20;
  // A file that grows while it is read is read up to this much past its starting size.
  static constexpr size_t kGrowthAllowance = 64u << 20;

 private:
  Outcome Fail(int error);
  Outcome FailNotRegular(unsigned mode);
  bool Reserve(size_t capacity, bool keepContents);
  void Release();

  uint8_t* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t maxFileBytes_ = 0;
  std::string failure_;
};

}  // namespace morvex

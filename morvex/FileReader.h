#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "morvex/ChunkSink.h"
#include "morvex/MappingGuard.h"
#include "morvex/cache/FileIdentity.h"

namespace morvex {

class Pacer;

// Gives the engine a regular file's bytes. A file below kMapFrom is read whole with read() into
// one buffer that is reused between files. A larger one is read with read() in parts only for
// the sink (the first pass), then mapped read-only, so that the engine's memory does not grow
// with the file: the pages read through the mapping are given back as the scan goes
// (ReleasePages), and a page that a truncation took away reads as zeros (MappingGuard) and
// makes Shrank() true. Anything that is not a regular file is refused before it is opened, and
// again after open, so a FIFO or a device is never read and never blocks. The file is opened by
// its name in an open folder, never through a link.
class FileReader {
 public:
  enum class Outcome { Read, Failed, Stopped };

  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads the file NAME of the folder open as FOLDER (AT_FDCWD: the working folder), handing
  // every part to the sink as soon as it is read.
  Outcome Read(int folder, const char* name, Pacer& pacer, ChunkSink& sink);
  const uint8_t* data() const { return mapped_ ? mapped_ : buffer_; }
  size_t size() const { return size_; }
  // The user id that owns the file last opened.
  uid_t owner() const { return owner_; }
  // The file last opened, as it was when it was opened.
  const FileIdentity& opened() const { return opened_; }
  // The same file once its bytes were read (a mapped file: now, until TrimBuffer); an empty
  // identity when it could not be told.
  FileIdentity Identity() const;
  // Why the last Read failed, as text for the user.
  const std::string& failure() const { return failure_; }
  // The file lost bytes while it was read, or a mapped file under the mapping: what was examined
  // is not the file.
  bool Shrank() const;
  // Gives back the mapped pages read so far; they are read again from the file if needed.
  void ReleasePages();
  // Ends the mapping; keeps the buffer for the next file unless one huge file made it huge.
  void TrimBuffer();

  // The bytes of the file last read (data(), size()), owned: they stay where they are until the
  // owner goes, and the reader starts afresh. For a job that goes on using them after the call
  // that read them has returned.
  class HeldBytes {
   public:
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

   private:
    friend class FileReader;
    HeldBytes() = default;
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    uint8_t* mapped = nullptr;
    size_t mappedSize = 0;
    int mappedFd = -1;
    std::unique_ptr<MappingGuard> guard;
  };
  std::unique_ptr<HeldBytes> Detach();

  static constexpr size_t kChunk = 1u << 20;
  static constexpr size_t kKeptCapacity = 64u << 20;
  // Files of this size and more are mapped.
  static constexpr size_t kMapFrom = kKeptCapacity;
  // A file that grows while it is read is read up to this much past its starting size.
  static constexpr size_t kGrowthAllowance = 64u << 20;

 private:
  Outcome ReadAndMap(int fd, size_t expected, Pacer& pacer, ChunkSink& sink);
  void Unmap();
  Outcome Fail(int error);
  Outcome FailNotRegular(unsigned mode);
  bool Reserve(size_t capacity, bool keepContents);
  void Release();

  uint8_t* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
  size_t maxFileBytes_ = 0;
  uint8_t* mapped_ = nullptr;
  int mappedFd_ = -1;
  std::unique_ptr<MappingGuard> guard_;
  std::string failure_;
  uid_t owner_ = 0;
  FileIdentity opened_;
  FileIdentity readEnd_;
  bool cutShort_ = false;  // the file ended before the size it had when it was opened
};

}  // namespace morvex

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "morvex/MappingGuard.h"

namespace morvex {

// The first bytes of an open file, mapped read-only. The pages read through the mapping can be
// given back at any time (they are read again from the file when needed), so that a long read
// over a large file does not keep it resident; a page that the file no longer backs reads as
// zeros (MappingGuard) and makes faulted() true.
class FileMapping {
 public:
  // Maps `size` bytes of fd from its start; nullptr with errno when it cannot. The descriptor
  // may be closed afterwards.
  static std::unique_ptr<FileMapping> Map(int fd, size_t size);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void ReleasePages();
  bool faulted() const { return guard_.faulted(); }

 private:
  FileMapping(uint8_t* data, size_t size) : data_(data), size_(size), guard_(data, size) {}

  uint8_t* data_;
  size_t size_;
  MappingGuard guard_;
};

}  // namespace morvex

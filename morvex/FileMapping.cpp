#include "morvex/FileMapping.h"

#include <sys/mman.h>

#include <cerrno>

namespace morvex {

std::unique_ptr<FileMapping> FileMapping::Map(int fd, size_t size) {
  if (size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapping == MAP_FAILED) return nullptr;
  return std::unique_ptr<FileMapping>(new FileMapping(static_cast<uint8_t*>(mapping), size));
}

FileMapping::~FileMapping() { munmap(data_, size_); }

void FileMapping::ReleasePages() {
  // Read-only and never written: dropped pages come back from the file.
  madvise(data_, size_, MADV_DONTNEED);
}

}  // namespace morvex

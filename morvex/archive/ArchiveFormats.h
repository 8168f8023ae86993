#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;

namespace morvex {

struct ArchiveCloser {
  void operator()(archive* a) const;
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// libarchive's last message on a reader, or "unknown error" when it left none.
std::string ArchiveError(archive* a);

// A reader over bytes in memory, or none and why.
struct OpenedArchive {
  ArchivePtr reader;
  // libarchive refused the bytes themselves: a compressed stream that cannot be decoded (cut
  // short, corrupt). error says why.
  bool undecodable = false;
  std::string error;
};

// The archive formats and compression filters the engine opens, and a cheap look at the first
// bytes that keeps plain files away from libarchive.
//
// Filters are enabled one by one, and only those libarchive has built in: asked for a filter it
// lacks, libarchive registers a fallback that runs an outside program found on PATH (lrzip -d,
// lzop -d, grzip -d) on whatever file is being examined. Which filters are built in is found
// once, when the object is made.
class ArchiveFormats {
 public:
  ArchiveFormats();

  // True when the bytes start like one of the opened formats or a compressed stream.
  bool LooksLikeArchive(const uint8_t* data, size_t size) const;
  // A reader over the buffer with every opened format and built-in filter. Some format takes
  // any bytes that decode, an empty stream included, so a refusal means bytes that do not.
  // The buffer must outlive the reader.
  OpenedArchive OpenMemory(const uint8_t* data, size_t size) const;
  // The same with no archive format but "raw": a compressed stream's contents as one member.
  // An empty stream is refused.
  OpenedArchive OpenAsOneMember(const uint8_t* data, size_t size) const;

  // Names of the filters found built in, for the tests and the documentation.
  const std::vector<std::string>& filters() const { return filterNames_; }

 private:
  using Support = int (*)(archive*);
  struct Filter {
    const char* name;
    Support enable;
  };
  OpenedArchive Open(const uint8_t* data, size_t size, bool everyFormat) const;
  std::vector<Filter> builtIn_;
  std::vector<std::string> filterNames_;
};

}  // namespace morvex

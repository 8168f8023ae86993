#pragma once

// Archives written by the tests themselves: libarchive's writer for zip, 7z, tar, iso9660, cpio
// and ar with any of its compression filters, gcab for cab, and a writer of our own for rar5
// (libarchive cannot write rar).

#include <string>
#include <vector>

namespace vyrtest {

struct Member {
  std::string name;
  std::string bytes;
};

struct ArchiveLayout {
  const char* format;               // libarchive's writer name: "zip", "7zip", "ustar", "raw", ...
  const char* filter = "none";      // "gzip", "bzip2", "xz", "zstd", ...
  const char* options = nullptr;    // archive_write_set_options text, e.g. "zip:encryption=zipcrypt"
  const char* passphrase = nullptr;
};

// Throws std::runtime_error when libarchive refuses.
std::string MakeArchive(const ArchiveLayout& layout, const std::vector<Member>& members);
// A cabinet written by `gcab -c` (members are written into a temporary folder first).
std::string MakeCab(const std::vector<Member>& members);
// A rar5 archive whose members are stored (not compressed).
std::string MakeStoredRar5(const std::vector<Member>& members);

}  // namespace vyrtest

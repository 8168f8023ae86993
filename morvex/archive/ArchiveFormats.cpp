#include "morvex/archive/ArchiveFormats.h"

#include <archive.h>

#include <cstring>
#include <string_view>

namespace morvex {
namespace {

struct Named {
  const char* name;
  int (*enable)(archive*);
};

// Every filter that might be built in. The probe keeps only those that are.
constexpr Named kFilterCandidates[] = {
    {"gzip", archive_read_support_filter_gzip},   {"bzip2", archive_read_support_filter_bzip2},
    {"xz", archive_read_support_filter_xz},       {"lzma", archive_read_support_filter_lzma},
    {"lzip", archive_read_support_filter_lzip},   {"zstd", archive_read_support_filter_zstd},
    {"compress", archive_read_support_filter_compress},
    {"lz4", archive_read_support_filter_lz4},     {"lzop", archive_read_support_filter_lzop},
    {"lrzip", archive_read_support_filter_lrzip}, {"grzip", archive_read_support_filter_grzip},
};

// Formats never call outside programs. "raw" lets a lone compressed file (x.exe.gz) be read
// as one member; the walk drops it when no decompressor was involved. "empty" takes a stream
// that decodes to nothing, which would otherwise be refused like one that cannot be decoded.
constexpr Named kFormats[] = {
    {"zip", archive_read_support_format_zip},         {"rar", archive_read_support_format_rar},
    {"rar5", archive_read_support_format_rar5},       {"7zip", archive_read_support_format_7zip},
    {"tar", archive_read_support_format_tar},         {"cab", archive_read_support_format_cab},
    {"iso9660", archive_read_support_format_iso9660}, {"cpio", archive_read_support_format_cpio},
    {"ar", archive_read_support_format_ar},           {"raw", archive_read_support_format_raw},
    {"empty", archive_read_support_format_empty},
};

bool StartsWith(const uint8_t* data, size_t size, size_t offset, std::string_view magic) {
  return size >= offset + magic.size() && std::memcmp(data + offset, magic.data(), magic.size()) == 0;
}

// A tar header without the ustar magic (v7): its checksum field must add up.
bool TarChecksumMatches(const uint8_t* data, size_t size) {
  if (size < 512 || data[0] == 0) return false;
  uint64_t stored = 0;
  int digits = 0;
  for (size_t i = 148; i < 156; ++i) {
    const uint8_t c = data[i];
    if (c >= '0' && c <= '7') {
      stored = stored * 8 + (c - '0');
      ++digits;
    } else if (c != ' ' && c != 0) {
      return false;
    }
  }
  if (digits == 0) return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : data[i];
  return sum == stored;
}

}  // namespace

void ArchiveCloser::operator()(archive* a) const { archive_read_free(a); }

std::string ArchiveError(archive* a) {
  const char* text = archive_error_string(a);
  return text && *text ? text : "unknown error";
}

ArchiveFormats::ArchiveFormats() {
  for (const Named& f : kFilterCandidates) {
    ArchivePtr probe(archive_read_new());
    // ARCHIVE_WARN means "registered, through an outside program".
    if (probe && f.enable(probe.get()) == ARCHIVE_OK) {
      builtIn_.push_back({f.name, f.enable});
      filterNames_.emplace_back(f.name);
    }
  }
}

bool ArchiveFormats::LooksLikeArchive(const uint8_t* data, size_t size) const {
  using namespace std::string_view_literals;
  static constexpr std::string_view kLeading[] = {
      "PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv,     // zip, empty zip, spanned zip
      "Rar!\x1a\x07"sv,                                   // rar and rar5
      "7z\xbc\xaf\x27\x1c"sv,                             // 7z
      "MSCF\0\0\0\0"sv,                                   // cab
      "070707"sv, "070701"sv, "070702"sv,                 // cpio (ASCII)
      "!<arch>\n"sv,                                      // ar
      "\x1f\x8b"sv, "\x1f\x9d"sv, "BZh"sv,                // gzip, compress, bzip2
      "\xfd" "7zXZ\0"sv, "\x5d\0\0"sv, "LZIP"sv,          // xz, lzma, lzip
      "\x28\xb5\x2f\xfd"sv, "\x04\x22\x4d\x18"sv,         // zstd, lz4
      "\x89LZO\0\r\n\x1a\n"sv,                            // lzop (only opened when built in)
  };
  for (std::string_view magic : kLeading)
    if (StartsWith(data, size, 0, magic)) return true;
  return StartsWith(data, size, 257, "ustar"sv) || StartsWith(data, size, 0x8001, "CD001"sv) ||
         TarChecksumMatches(data, size);
}

OpenedArchive ArchiveFormats::OpenMemory(const uint8_t* data, size_t size) const {
  return Open(data, size, true);
}

OpenedArchive ArchiveFormats::OpenAsOneMember(const uint8_t* data, size_t size) const {
  return Open(data, size, false);
}

OpenedArchive ArchiveFormats::Open(const uint8_t* data, size_t size, bool everyFormat) const {
  ArchivePtr a(archive_read_new());
  if (!a) return {};
  if (!everyFormat) {
    if (archive_read_support_format_raw(a.get()) != ARCHIVE_OK) return {};
  } else {
    for (const Named& f : kFormats)
      if (f.enable(a.get()) != ARCHIVE_OK) return {};
  }
  for (const Filter& f : builtIn_)
    // Anything but OK now would mean an outside program after all.
    if (f.enable(a.get()) != ARCHIVE_OK) return {};
  static const uint8_t kNothing = 0;
  if (archive_read_open_memory(a.get(), data ? data : &kNothing, size) != ARCHIVE_OK) {
    OpenedArchive refused;
    // Without "empty", a stream that decodes to nothing is refused too.
    refused.undecodable = everyFormat;
    refused.error = ArchiveError(a.get());
    return refused;
  }
  OpenedArchive opened;
  opened.reader = std::move(a);
  return opened;
}

}  // namespace morvex

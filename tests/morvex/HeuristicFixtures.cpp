/*
 * Builds minimal little-endian ELF and PE executable images in memory as strings, writing only the
 * header fields the heuristic tests need. Elf64, Elf32 and Pe32 each allocate a zero-filled buffer
 * sized for their headers, PutIdent stamps the ELF identification bytes, and PutLe writes each
 * multi-byte field lowest byte first, so the output does not depend on the host. Fields never
 * written, such as segment file offsets and sizes, stay zero.
 */
#include "tests/morvex/HeuristicFixtures.h"

#include <algorithm>
#include <cstring>

namespace morvextest {
namespace {

// Writes the value one byte at a time, lowest first, growing the string with zero bytes if the
// field would run past its end; PutLe<uint16_t>(b, 0x12, 0x3E) stores 0x3E then 0x00.
template <typename T>
void PutLe(std::string& bytes, size_t offset, T value) {
  if (bytes.size() < offset + sizeof(T)) bytes.resize(offset + sizeof(T), '\0');
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[offset + i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

// Needs at least seven bytes already present, since it writes through data() without resizing;
// elfClass is 2 for 64-bit and 1 for 32-bit images.
void PutIdent(std::string& bytes, uint8_t elfClass) {
  static const char kMagic[] = "\x7f" "ELF";
  std::memcpy(bytes.data(), kMagic, 4);
  bytes[4] = static_cast<char>(elfClass);
  bytes[5] = 1;  // little-endian
  bytes[6] = 1;  // version
}

}  // namespace

std::string Elf64(uint64_t entry, const std::vector<ElfSegment>& segments) {
  // Room for the 64-byte header, one 56-byte program header per segment and 64 spare zero bytes;
  // two segments give 64 + 112 + 64 = 240 bytes.
  std::string bytes(64 + 56 * segments.size() + 64, '\0');
  PutIdent(bytes, 2);
  PutLe<uint16_t>(bytes, 0x10, 2);  // ET_EXEC
  PutLe<uint16_t>(bytes, 0x12, 0x3E);  // x86-64
  PutLe<uint32_t>(bytes, 0x14, 1);
  PutLe<uint64_t>(bytes, 0x18, entry);
  PutLe<uint64_t>(bytes, 0x20, 64);  // program headers right after this header
  PutLe<uint16_t>(bytes, 0x34, 64);
  PutLe<uint16_t>(bytes, 0x36, 56);
  PutLe<uint16_t>(bytes, 0x38, static_cast<uint16_t>(segments.size()));
  // Each header gets type, flags, vaddr as both virtual and physical address, memsz and a 0x1000
  // alignment; p_offset and p_filesz stay zero.
  for (size_t i = 0; i < segments.size(); ++i) {
    const size_t ph = 64 + 56 * i;
    PutLe<uint32_t>(bytes, ph, segments[i].type);
    PutLe<uint32_t>(bytes, ph + 4, segments[i].flags);
    PutLe<uint64_t>(bytes, ph + 0x10, segments[i].vaddr);
    PutLe<uint64_t>(bytes, ph + 0x18, segments[i].vaddr);
    PutLe<uint64_t>(bytes, ph + 0x28, segments[i].memsz);
    PutLe<uint64_t>(bytes, ph + 0x30, 0x1000);
  }
  return bytes;
}

std::string Elf32(uint32_t entry, const std::vector<ElfSegment>& segments) {
  // The 32-bit format puts flags after memsz, and vaddr and memsz are truncated to 32 bits.
  std::string bytes(52 + 32 * segments.size() + 64, '\0');
  PutIdent(bytes, 1);
  PutLe<uint16_t>(bytes, 0x10, 2);  // ET_EXEC
  PutLe<uint16_t>(bytes, 0x12, 3);  // i386
  PutLe<uint32_t>(bytes, 0x14, 1);
  PutLe<uint32_t>(bytes, 0x18, entry);
  PutLe<uint32_t>(bytes, 0x1C, 52);
  PutLe<uint16_t>(bytes, 0x28, 52);
  PutLe<uint16_t>(bytes, 0x2A, 32);
  PutLe<uint16_t>(bytes, 0x2C, static_cast<uint16_t>(segments.size()));
  for (size_t i = 0; i < segments.size(); ++i) {
    const size_t ph = 52 + 32 * i;
    PutLe<uint32_t>(bytes, ph, segments[i].type);
    PutLe<uint32_t>(bytes, ph + 8, static_cast<uint32_t>(segments[i].vaddr));
    PutLe<uint32_t>(bytes, ph + 0xC, static_cast<uint32_t>(segments[i].vaddr));
    PutLe<uint32_t>(bytes, ph + 0x14, static_cast<uint32_t>(segments[i].memsz));
    PutLe<uint32_t>(bytes, ph + 0x18, segments[i].flags);
    PutLe<uint32_t>(bytes, ph + 0x1C, 0x1000);
  }
  return bytes;
}

std::string Pe32(uint32_t entryRva, const std::vector<PeSection>& sections) {
  constexpr size_t kNt = 0x40;
  constexpr uint16_t kOptionalHeaderSize = 224;
  // The section table follows the 4-byte signature, 20-byte file header and 224-byte optional
  // header: 0x40 + 24 + 224 = 312.
  constexpr size_t kSectionTable = kNt + 24 + kOptionalHeaderSize;
  constexpr uint32_t kRawSize = 0x200;
  const uint32_t firstRaw = 0x400;
  // Headers take the first 0x400 bytes and each section gets 0x200 raw bytes after them; two
  // sections give 0x800 bytes.
  std::string bytes(firstRaw + kRawSize * sections.size(), '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  PutLe<uint32_t>(bytes, 0x3C, kNt);
  std::memcpy(bytes.data() + kNt, "PE\0\0", 4);
  PutLe<uint16_t>(bytes, kNt + 4, 0x14C);  // i386
  PutLe<uint16_t>(bytes, kNt + 6, static_cast<uint16_t>(sections.size()));
  PutLe<uint16_t>(bytes, kNt + 20, kOptionalHeaderSize);
  PutLe<uint16_t>(bytes, kNt + 22, 0x0102);  // executable, 32-bit
  PutLe<uint16_t>(bytes, kNt + 24, 0x10B);  // PE32
  PutLe<uint32_t>(bytes, kNt + 40, entryRva);
  PutLe<uint32_t>(bytes, kNt + 52, 0x400000);  // image base
  PutLe<uint32_t>(bytes, kNt + 56, 0x1000);  // section alignment
  PutLe<uint32_t>(bytes, kNt + 60, 0x200);  // file alignment
  for (size_t i = 0; i < sections.size(); ++i) {
    const size_t s = kSectionTable + 40 * i;
    // Copies at most eight bytes with no terminator; the zeroed buffer pads shorter names, and an
    // eight-character name fills the field exactly.
    std::memcpy(bytes.data() + s, sections[i].name, std::min<size_t>(8, std::strlen(sections[i].name)));
    PutLe<uint32_t>(bytes, s + 8, sections[i].vsize);
    PutLe<uint32_t>(bytes, s + 12, sections[i].va);
    PutLe<uint32_t>(bytes, s + 16, kRawSize);
    PutLe<uint32_t>(bytes, s + 20, static_cast<uint32_t>(firstRaw + kRawSize * i));
    PutLe<uint32_t>(bytes, s + 36, sections[i].characteristics);
  }
  return bytes;
}

}  // namespace morvextest

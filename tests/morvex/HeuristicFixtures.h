#pragma once

// Small executables built byte by byte for the heuristic rules: only the header fields the
// rules read are filled in, the rest stays zero.

#include <cstdint>
#include <string>
#include <vector>

namespace morvextest {

struct ElfSegment {
  uint32_t type;  // 1 = PT_LOAD, 4 = PT_NOTE
  uint32_t flags;  // PF_X 1, PF_W 2, PF_R 4
  uint64_t vaddr;
  uint64_t memsz;
};

constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtNote = 4;
constexpr uint32_t kRx = 5, kRw = 6, kRwx = 7, kR = 4;

// A little-endian ELF program (64- or 32-bit) with these program headers and entry address.
std::string Elf64(uint64_t entry, const std::vector<ElfSegment>& segments);
std::string Elf32(uint32_t entry, const std::vector<ElfSegment>& segments);

struct PeSection {
  const char* name;
  uint32_t va;
  uint32_t vsize;
  uint32_t characteristics;
};

constexpr uint32_t kCodeSection = 0x60000020;  // code, execute, read
constexpr uint32_t kDataSection = 0xC0000040;  // initialised data, read, write
constexpr uint32_t kWritableCodeSection = 0xE0000020;  // code, execute, read, write

// A 32-bit PE program with these sections (0x200 raw bytes each) and entry point RVA.
std::string Pe32(uint32_t entryRva, const std::vector<PeSection>& sections);

}  // namespace morvextest

/*
 * Writes a PE32 or PE32+ image into a byte vector, and computes the import hash that the pe module
 * reports for an import list. BuildPe sizes and places the body sections first. It then has
 * ImportSection build the import section at the next section-aligned address, which also returns
 * where the import address table sits. Only after that are the DOS, COFF and optional headers, the
 * data directories and the section table written through the little-endian Writer. Section bodies
 * are filled from Random, and their byte range is reported as free space for planting.
 */
#include "PeBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Content.h"
#include "Md5.h"

namespace vyrbench {

namespace {

constexpr uint32_t kFileAlign = 0x200;
constexpr uint32_t kSectionAlign = 0x1000;
constexpr uint32_t kHeadersSize = 0x400;
constexpr uint32_t kPeOffset = 0x80;

// Rounds up to a multiple of alignment; for example, AlignUp(0x201, 0x200) is 0x400. The result is
// cut to 32 bits, so values must stay below 4 GiB.
uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

// Writes little-endian integers at given offsets into an existing vector without growing it;
// callers must size the vector so that the offset plus the width lies inside it.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void U16(size_t at, uint16_t v) { Put(at, v, 2); }
  void U32(size_t at, uint32_t v) { Put(at, v, 4); }
  void U64(size_t at, uint64_t v) { Put(at, v, 8); }
  void Bytes(size_t at, const void* data, size_t size) { std::memcpy(&out_[at], data, size); }

 private:
  void Put(size_t at, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t>& out_;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The import section's layout: descriptors, lookup tables, address tables, hint/name entries,
// dll names. Returns its bytes for a section at `rva`.
std::vector<uint8_t> ImportSection(const ImportSet& imports, uint32_t rva, bool pe32Plus,
                                   uint32_t& iatRva, uint32_t& iatSize) {
  // Layout example on PE32, with two dlls importing three and one functions: 6 thunks (each list
  // ends with a zero one) and 60 bytes of descriptors including the zero terminator. The lookup
  // tables start at 60, the address tables at 84 and the names at 108.
  const size_t thunk = pe32Plus ? 8 : 4;
  size_t thunks = 0;
  for (const ImportedDll& dll : imports) thunks += dll.functions.size() + 1;
  const size_t descriptors = (imports.size() + 1) * 20;
  const size_t lookup = descriptors;
  const size_t address = lookup + thunks * thunk;
  size_t names = address + thunks * thunk;
  std::vector<uint8_t> out(names);
  Writer w(out);
  // Pads to an even offset and, for function names, writes a zero two-byte hint. It returns the
  // entry's RVA so that thunks and descriptors can point at it.
  auto append = [&](const std::string& text, bool hint) {
    if (out.size() % 2) out.push_back(0);
    const size_t at = out.size();
    if (hint) out.push_back(0), out.push_back(0);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return static_cast<uint32_t>(rva + at);
  };
  size_t slot = 0;
  for (size_t d = 0; d < imports.size(); ++d) {
    const ImportedDll& dll = imports[d];
    const size_t first = slot;
    for (const std::string& function : dll.functions) {
      const uint32_t entry = append(function, true);
      // Only the low 32 bits of each thunk are written. On PE32+ the upper half stays zero from
      // the zero-filled vector, so the ordinal flag is clear and each import is by name.
      Writer(out).U32(lookup + slot * thunk, entry);
      Writer(out).U32(address + slot * thunk, entry);
      ++slot;
    }
    ++slot;  // the zero that ends the dll's list
    const uint32_t name = append(dll.name, false);
    Writer dw(out);
    dw.U32(d * 20 + 0, static_cast<uint32_t>(rva + lookup + first * thunk));
    dw.U32(d * 20 + 12, name);
    dw.U32(d * 20 + 16, static_cast<uint32_t>(rva + address + first * thunk));
  }
  (void)w;
  iatRva = static_cast<uint32_t>(rva + address);
  iatSize = static_cast<uint32_t>(thunks * thunk);
  return out;
}

}  // namespace

// For example, kernel32.dll importing CreateFileW gives "kernel32.createfilew". Entries are joined
// with commas in dll and function order, so reordering the imports changes the hash.
std::string ImportHash(const ImportSet& imports) {
  std::string text;
  for (const ImportedDll& dll : imports) {
    std::string base = Lower(dll.name);
    for (const char* ext : {".dll", ".ocx", ".sys"})
      if (base.size() > 4 && base.compare(base.size() - 4, 4, ext) == 0) base.resize(base.size() - 4);
    for (const std::string& function : dll.functions) {
      if (!text.empty()) text += ",";
      text += base + "." + Lower(function);
    }
  }
  return Md5Hex(text);
}

PeFile BuildPe(const PeLayout& layout, Random& rng) {
  const size_t sectionCount = layout.sectionNames.size() + 1;
  const uint32_t optionalSize = layout.pe32Plus ? 240 : 224;
  // The section table follows the PE signature, the 20-byte COFF header and the optional header,
  // which puts it at 0x178 for PE32 and 0x188 for PE32+. All sectionCount 40-byte entries must end
  // before kHeadersSize.
  const uint32_t tableAt = kPeOffset + 4 + 20 + optionalSize;

  // Body sections share what the size leaves after the headers and some room for imports.
  const uint64_t body = layout.size > kHeadersSize + 0x1000 ? layout.size - kHeadersSize - 0x600 : 0x800;
  std::vector<uint32_t> rawSizes;
  for (size_t i = 0; i < layout.sectionNames.size(); ++i) {
    // The first section takes half the body and the others split the other half. For example, size
    // 0x10000 gives a body of 0xF600, so with three names the first section gets 0x7C00 raw bytes
    // and the others 0x3E00 each after rounding. Sizes up to 0x1400 use a fixed body of 0x800.
    const uint64_t share = i == 0 ? body / 2 : body / 2 / std::max<size_t>(1, layout.sectionNames.size() - 1);
    rawSizes.push_back(AlignUp(std::max<uint64_t>(share, kFileAlign), kFileAlign));
  }
  std::vector<uint32_t> rvas;
  uint32_t rva = kSectionAlign;
  // Each RVA advances by the previous raw size rounded up to 0x1000. In the example above the
  // sections sit at 0x1000, 0x9000 and 0xD000, and the import section at 0x11000.
  for (uint32_t raw : rawSizes) rvas.push_back(rva), rva += AlignUp(raw, kSectionAlign);
  const uint32_t importRva = rva;
  uint32_t iatRva = 0, iatSize = 0;
  // Built before the headers are written, because its size and its IAT location feed into the file
  // size, SizeOfImage and data directory 12.
  const std::vector<uint8_t> imports = ImportSection(layout.imports, importRva, layout.pe32Plus, iatRva, iatSize);
  const uint32_t importRaw = AlignUp(imports.size(), kFileAlign);
  const uint32_t imageSize = importRva + AlignUp(importRaw, kSectionAlign);

  uint64_t fileSize = kHeadersSize + importRaw;
  for (uint32_t raw : rawSizes) fileSize += raw;
  PeFile pe;
  pe.bytes.assign(fileSize, 0);
  Writer w(pe.bytes);

  pe.bytes[0] = 'M', pe.bytes[1] = 'Z';
  w.U16(0x02, 0x90), w.U16(0x04, 3), w.U16(0x08, 4), w.U16(0x0C, 0xFFFF), w.U16(0x10, 0xB8);
  w.U16(0x18, 0x40);
  w.U32(0x3C, kPeOffset);
  const uint8_t stubCode[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  w.Bytes(0x40, stubCode, sizeof stubCode);
  const char stub[] = "This program cannot be run in DOS mode.\r\r\n$";
  w.Bytes(0x4E, stub, sizeof stub - 1);

  w.Bytes(kPeOffset, "PE\0\0", 4);
  const size_t coff = kPeOffset + 4;
  w.U16(coff + 0, layout.pe32Plus ? 0x8664 : 0x14C);
  w.U16(coff + 2, static_cast<uint16_t>(sectionCount));
  w.U32(coff + 4, layout.timestamp);
  w.U16(coff + 16, static_cast<uint16_t>(optionalSize));
  uint16_t characteristics = layout.pe32Plus ? 0x0022 : 0x0102;
  if (layout.dll) characteristics |= 0x2000;
  w.U16(coff + 18, characteristics);

  const size_t opt = coff + 20;
  const uint32_t codeSize = rawSizes.empty() ? 0 : rawSizes[0];
  w.U16(opt + 0, layout.pe32Plus ? 0x20B : 0x10B);
  pe.bytes[opt + 2] = 14, pe.bytes[opt + 3] = 29;  // linker version
  w.U32(opt + 4, codeSize);
  w.U32(opt + 8, static_cast<uint32_t>(fileSize - kHeadersSize - codeSize));
  w.U32(opt + 16, rawSizes.empty() ? importRva : rvas[0] + 0x10);  // entry point
  w.U32(opt + 20, rawSizes.empty() ? importRva : rvas[0]);
  // The base-of-data field plus a 4-byte image base on PE32, or an 8-byte image base on PE32+,
  // both bring at to opt + 32, so the offsets below are shared.
  size_t at = opt + 24;
  if (layout.pe32Plus) {
    w.U64(at, 0x140000000ull), at += 8;
  } else {
    w.U32(at, rvas.size() > 1 ? rvas[1] : importRva), at += 4;  // base of data
    w.U32(at, layout.dll ? 0x10000000u : 0x400000u), at += 4;
  }
  w.U32(at, kSectionAlign), w.U32(at + 4, kFileAlign);
  w.U16(at + 8, 6), w.U16(at + 16, 6);  // OS and subsystem version 6.0
  w.U32(at + 24, imageSize), w.U32(at + 28, kHeadersSize);
  w.U16(at + 36, 2);        // GUI subsystem
  w.U16(at + 38, 0x8160);   // dynamic base, NX, terminal-server aware, high entropy VA
  at += 40;
  const uint64_t reserves[] = {0x100000, 0x1000, 0x100000, 0x1000};
  // Stack and heap reserve and commit sizes take 8 bytes each on PE32+ and 4 on PE32. Together
  // with the 16 directories, this makes the optional header exactly 240 or 224 bytes.
  for (uint64_t r : reserves) {
    if (layout.pe32Plus) w.U64(at, r), at += 8;
    else w.U32(at, static_cast<uint32_t>(r)), at += 4;
  }
  w.U32(at + 4, 16);  // number of data directories
  const size_t directories = at + 8;
  // Directory 1 is the import table and covers the descriptors with their terminator; directory 12
  // is the import address table.
  w.U32(directories + 1 * 8, importRva);
  w.U32(directories + 1 * 8 + 4, static_cast<uint32_t>((layout.imports.size() + 1) * 20));
  w.U32(directories + 12 * 8, iatRva);
  w.U32(directories + 12 * 8 + 4, iatSize);

  uint32_t raw = kHeadersSize;
  // Captures raw by reference as the section's file offset, so each header must be written before
  // raw moves past that section. Names longer than 8 bytes are cut, and shorter ones stay
  // zero-padded.
  auto sectionHeader = [&](size_t index, const std::string& name, uint32_t virtualAddress,
                           uint32_t rawSize, uint32_t flags) {
    const size_t h = tableAt + index * 40;
    w.Bytes(h, name.data(), std::min<size_t>(name.size(), 8));
    w.U32(h + 8, rawSize), w.U32(h + 12, virtualAddress);
    w.U32(h + 16, rawSize), w.U32(h + 20, raw);
    w.U32(h + 36, flags);
  };
  pe.freeBegin = kHeadersSize;
  for (size_t i = 0; i < rawSizes.size(); ++i) {
    const uint32_t flags = i == 0 ? 0x60000020u : 0xC0000040u;  // code r-x, data rw-
    sectionHeader(i, layout.sectionNames[i], rvas[i], rawSizes[i], flags);
    std::vector<uint8_t> content(rawSizes[i]);
    fillContent(i == 0 ? ContentKind::Binary : (rng.percent(30) ? ContentKind::Text : ContentKind::Binary),
                rng, content);
    // The first 0x100 bytes of the code section, which include the entry point at offset 0x10, are
    // set to 0xCC.
    if (i == 0) std::memset(content.data(), 0xCC, std::min<size_t>(content.size(), 0x100));
    std::memcpy(&pe.bytes[raw], content.data(), content.size());
    raw += rawSizes[i];
  }
  pe.freeEnd = raw;
  // Written after the loop, so raw already marks the end of the body sections and becomes the
  // import section's file offset.
  sectionHeader(rawSizes.size(), ".idata", importRva, importRaw, 0xC0000040u);
  std::memcpy(&pe.bytes[raw], imports.data(), imports.size());
  return pe;
}

}  // namespace vyrbench

/*
 * Names a file type from its leading magic bytes, tried in a fixed order. MZ files are split into
 * EXE and DLL by reading the characteristics of the PE file header. Null data or unmatched bytes
 * give an empty name.
 */
#include "morvex/FileType.h"

#include <cstring>

namespace morvex {
namespace {

bool StartsWith(const uint8_t* data, size_t size, std::string_view magic) {
  return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Falls back to EXE whenever the offset at kNewHeaderAt is cut off, points past the data or does
// not lead to the PE signature.
std::string_view PortableExecutable(const uint8_t* data, size_t size) {
  constexpr size_t kNewHeaderAt = 0x3c;
  constexpr uint16_t kDllFlag = 0x2000;
  if (size < kNewHeaderAt + 4) return "EXE";
  const uint32_t pe = Le32(data + kNewHeaderAt);
  // "PE\0\0", then the file header: machine (2), sections (2), time (4), symbols (4 + 4),
  // optional header size (2), characteristics (2).
  if (pe > size || size - pe < 24 || std::memcmp(data + pe, "PE\0\0", 4) != 0) return "EXE";
  // Little-endian, like the offset read by Le32.
  const uint16_t characteristics = static_cast<uint16_t>(data[pe + 22] | data[pe + 23] << 8);
  return characteristics & kDllFlag ? "DLL" : "EXE";
}

}  // namespace

std::string_view FileType(const uint8_t* data, size_t size) {
  // Null data yields the empty name whatever size says.
  if (!data) return {};
  if (StartsWith(data, size, "MZ")) return PortableExecutable(data, size);
  if (StartsWith(data, size, "\x7f" "ELF")) return "ELF";
  for (std::string_view magic : {std::string_view("\xfe\xed\xfa\xce", 4),
                                 std::string_view("\xfe\xed\xfa\xcf", 4),
                                 std::string_view("\xce\xfa\xed\xfe", 4),
                                 std::string_view("\xcf\xfa\xed\xfe", 4),
                                 std::string_view("\xca\xfe\xba\xbe", 4)})
    if (StartsWith(data, size, magic)) return "MACHO";
  if (StartsWith(data, size, "%PDF-")) return "PDF";
  if (StartsWith(data, size, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")) return "OLE";
  if (StartsWith(data, size, "PK\x03\x04") || StartsWith(data, size, "PK\x05\x06")) return "ZIP";
  if (StartsWith(data, size, "Rar!\x1a\x07")) return "RAR";
  if (StartsWith(data, size, "7z\xbc\xaf\x27\x1c")) return "7Z";
  if (StartsWith(data, size, "\x1f\x8b")) return "GZIP";
  if (StartsWith(data, size, "#!")) return "SCRIPT";
  return {};
}

}  // namespace morvex

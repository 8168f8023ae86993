/*
 * Fills a buffer the caller has already sized with synthetic file content of one ContentKind, with
 * all random choices drawn from the Random passed in. fillContent dispatches to a filler for each
 * kind. Mixed cuts the buffer into 64 KiB blocks and reuses the other fillers on each block.
 * Binary lays a minimal MZ/PE header over a body of 4 KiB blocks, each block being code-like,
 * tabular, names, padding or random bytes. extensionFor pairs each kind with the extension used in
 * file names.
 */
#include "Content.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vyrbench {

namespace {

constexpr std::string_view kWords[] = {
    "the", "of", "and", "to", "in", "is", "for", "that", "with", "on", "as", "by", "this", "from",
    "file", "system", "data", "value", "return", "function", "user", "table", "error", "window",
    "service", "update", "network", "report", "config", "string", "number", "printer", "status",
    "manager", "driver", "session", "folder", "program", "version", "license", "document",
    "section", "memory", "process", "thread", "buffer", "result", "message", "option", "default",
    "public", "static", "void", "int", "char", "if", "else", "while", "var", "let", "const",
    "class", "include", "import", "begin", "end", "true", "false", "null", "http", "www", "com",
    "html", "body", "div", "span", "script", "style", "width", "height", "color", "font", "size",
    "January", "Monday", "London", "water", "green", "house", "river", "market", "account",
    "payment", "invoice", "order", "customer", "address", "phone", "email", "total", "amount"};

constexpr std::string_view kApiNames[] = {
    "KERNEL32.dll", "USER32.dll", "GetProcAddress", "LoadLibraryA", "CreateFileW", "ReadFile",
    "WriteFile", "CloseHandle", "VirtualAlloc", "GetModuleHandleA", "ExitProcess",
    "MessageBoxA", "RegOpenKeyExA", "GetTickCount", "Sleep", "lstrlenA", "HeapAlloc",
    ".text", ".data", ".rdata", ".rsrc", "msvcrt.dll", "printf", "malloc", "free"};

// Bytes that are common in compiled x86 code.
constexpr uint8_t kOpcodes[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x89, 0x45, 0xFC, 0xE8, 0xC3,
                                0x50, 0x51, 0x53, 0x56, 0x57, 0x5D, 0x5E, 0x5F, 0x6A, 0x68,
                                0xFF, 0x15, 0x74, 0x75, 0xEB, 0x33, 0xC0, 0x85, 0x0F, 0x84};

// Writes random words separated by single spaces. The separator becomes a newline once the current
// line holds more than 60 word bytes (spaces are not counted), and the count then restarts. The
// last word is cut if it would overrun and gets no separator, so exactly size bytes are written.
// Size 0 writes nothing.
void fillText(Random& rng, uint8_t* out, size_t size) {
  size_t pos = 0, line = 0;
  const size_t lineWidth = 60;
  while (pos < size) {
    std::string_view word = kWords[rng.below(std::size(kWords))];
    const size_t n = std::min(word.size(), size - pos);
    std::memcpy(out + pos, word.data(), n);
    pos += n;
    line += n;
    if (pos < size) {
      out[pos++] = line > lineWidth ? '\n' : ' ';
      if (line > lineWidth) line = 0;
    }
  }
}

void fillBinaryBody(Random& rng, uint8_t* out, size_t size) {
  size_t pos = 0;
  while (pos < size) {
    // The body is split into blocks of at most 4096 bytes, each with its own style. For example,
    // 10000 bytes become 4096, 4096 and 1808.
    const size_t block = std::min<size_t>(4096, size - pos);
    uint8_t* b = out + pos;
    switch (rng.below(5)) {
      case 0:  // code
        for (size_t i = 0; i < block; ++i)
          b[i] = rng.percent(70) ? kOpcodes[rng.below(std::size(kOpcodes))] : rng.byte();
        break;
      case 1:  // table of small little-endian numbers
        // Every fourth byte is a value below 32 and the other three are zero, which looks like a
        // table of 32-bit little-endian integers.
        for (size_t i = 0; i < block; ++i) b[i] = (i % 4 == 0) ? static_cast<uint8_t>(rng.below(32)) : 0;
        break;
      case 2: {  // names
        size_t i = 0;
        while (i < block) {
          std::string_view name = kApiNames[rng.below(std::size(kApiNames))];
          const size_t n = std::min(name.size(), block - i);
          std::memcpy(b + i, name.data(), n);
          i += n;
          // Names are NUL-separated like a string table. A name cut off by the block end gets no
          // terminator.
          if (i < block) b[i++] = 0;
        }
        break;
      }
      case 3:  // padding
        std::memset(b, 0, block);
        break;
      default:  // packed resource
        rng.fill(b, block);
        break;
    }
    pos += block;
  }
}

void fillBinary(Random& rng, uint8_t* out, size_t size) {
  fillBinaryBody(rng, out, size);
  // Buffers shorter than 0x100 bytes keep the plain body, because the header needs that much room.
  if (size < 0x100) return;
  // Clears the first 0x100 bytes and places MZ at 0, the value 0x80 at 0x3C (the offset of the PE
  // signature written at 0x80), the stub text at 0x4E, and small random values after the
  // signature.
  std::memset(out, 0, 0x100);
  out[0] = 'M';
  out[1] = 'Z';
  out[0x3C] = 0x80;
  const char stub[] = "This program cannot be run in DOS mode.";
  std::memcpy(out + 0x4E, stub, sizeof stub - 1);
  std::memcpy(out + 0x80, "PE\0\0", 4);
  for (size_t i = 0x84; i < 0x100; ++i) out[i] = static_cast<uint8_t>(rng.below(16));
}

void fillZero(Random& rng, uint8_t* out, size_t size) {
  std::memset(out, 0, size);
  // Half of the zero files stay entirely zero. The other half get one random byte roughly every 4
  // to 8 KiB, starting somewhere in the first 4 KiB.
  if (rng.percent(50)) return;
  // a sparse image: a few bytes every few kilobytes
  for (size_t i = rng.below(4096); i < size; i += 4096 + rng.below(4096)) out[i] = rng.byte();
}

void fillMixed(Random& rng, uint8_t* out, size_t size) {
  // Each 64 KiB block independently gets a binary body, text, zeros or random bytes. Binary blocks
  // here use fillBinaryBody, so no MZ header appears inside a mixed file.
  for (size_t pos = 0; pos < size; pos += 65536) {
    const size_t block = std::min<size_t>(65536, size - pos);
    switch (rng.below(4)) {
      case 0: fillBinaryBody(rng, out + pos, block); break;
      case 1: fillText(rng, out + pos, block); break;
      case 2: fillZero(rng, out + pos, block); break;
      default: rng.fill(out + pos, block); break;
    }
  }
}

}  // namespace

void fillContent(ContentKind kind, Random& rng, std::vector<uint8_t>& buffer) {
  uint8_t* out = buffer.data();
  const size_t size = buffer.size();
  switch (kind) {
    case ContentKind::Binary: fillBinary(rng, out, size); break;
    case ContentKind::Text: fillText(rng, out, size); break;
    case ContentKind::Zero: fillZero(rng, out, size); break;
    case ContentKind::Random: rng.fill(out, size); break;
    case ContentKind::Mixed: fillMixed(rng, out, size); break;
  }
}

const char* extensionFor(ContentKind kind) {
  switch (kind) {
    case ContentKind::Binary: return ".exe";
    case ContentKind::Text: return ".txt";
    case ContentKind::Zero: return ".img";
    case ContentKind::Random: return ".bin";
    case ContentKind::Mixed: return ".dat";
  }
  // Reached only when kind holds a value outside the enumerators.
  return ".dat";
}

}  // namespace vyrbench

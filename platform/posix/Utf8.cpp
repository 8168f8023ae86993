/*
 * Decodes one character in bounds, checking each continuation byte and rejecting overlong,
 * surrogate and out-of-range results; `at` must be below text.size().
 */
#include "platform/posix/Utf8.h"

namespace posix {

Utf8Char Utf8At(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t codePoint = 0, smallest = 0;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so two-byte leads begin at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (length > text.size() - at) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {};
    codePoint = (codePoint << 6) | (byte(at + k) & 0x3F);
  }
  // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so it is accepted; E0 80 80 gives 0,
  // below 0x800, so it is rejected.
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return {};
  return {codePoint, length};
}

}  // namespace posix

/*
 * Walks the field one UTF-8 character at a time with Utf8At and rewrites it into the line-safe
 * form the header describes.
 */
#include "platform/posix/LineEscape.h"

#include "platform/posix/Utf8.h"

namespace posix {

namespace {

void AppendHexEscapes(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

// Characters that end or break a line, or steer a terminal.
bool Control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string EscapedForLine(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size();) {
    const Utf8Char c = Utf8At(field, i);
    // A byte that starts no well-formed character is taken alone, so a lone 0x85 becomes "\x85"
    // and the walk resumes at the next byte.
    const std::string_view bytes = field.substr(i, c.length == 0 ? 1 : c.length);
    i += bytes.size();
    if (c.length == 0) {
      AppendHexEscapes(out, bytes);
      continue;
    }
    switch (c.codePoint) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Controls are escaped byte by byte: U+0085, encoded C2 85, becomes "\xC2\x85".
        if (Control(c.codePoint))
          AppendHexEscapes(out, bytes);
        else
          out += bytes;
    }
  }
  return out;
}

}  // namespace posix

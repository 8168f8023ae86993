/*
 * Spells registry names and values for the ini and entry files, percent-encoding byte by byte, and
 * compares names with Qt's case-insensitive comparison.
 */
#include "platform/RegistryEncoding.h"

#include "platform/posix/PercentCoding.h"
#include "platform/posix/Utf8.h"

namespace RegistryEncoding {

std::string Encode(std::string_view s, std::string_view special) {
  // Bytes in [first, last) lie between the outer blanks: "  a b " encodes to "%20%20a b%20", and
  // the inner blank stays.
  std::size_t first = 0, last = s.size();
  while (first < last && s[first] == ' ') ++first;
  while (last > first && s[last - 1] == ' ') --last;
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const bool edgeBlank = b == ' ' && (i < first || i >= last);
    if (b == '%' || b < 0x20 || b == 0x7F || edgeBlank || special.find(static_cast<char>(b)) != special.npos) {
      posix::AppendPercentEscape(out, b);
      ++i;
      continue;
    }
    // A length of 0 means the bytes are not valid UTF-8. That lead byte alone is escaped, and
    // scanning goes on at the next byte.
    const std::size_t n = posix::Utf8At(s, i).length;
    if (n == 0) {
      posix::AppendPercentEscape(out, b);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace RegistryEncoding

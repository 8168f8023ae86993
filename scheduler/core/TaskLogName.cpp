/*
 * Turns a task name into one log file name. A few bytes are percent-escaped and ".log" is added.
 * When the result would pass 255 bytes, it is cut and ends in a hash mark.
 */
#include "scheduler/core/TaskLogName.h"

#include <QCryptographicHash>
#include <string>

#include "platform/posix/PercentCoding.h"

namespace {

constexpr char kSuffix[] = ".log";
// NAME_MAX on the file systems the program runs from.
constexpr qsizetype kMaxFileName = 255;
// sizeof counts the terminating NUL, hence the minus one.
constexpr qsizetype kSuffixSize = sizeof kSuffix - 1;
constexpr char kShortenedMark[] = "%~";
constexpr qsizetype kDigestHexDigits = 16;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

QByteArray TaskLogFileName(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A '.' is escaped only as the first byte, so "a.b" stays as it is.
    if (c == '%' || c == '/' || c == '\0' || (i == 0 && c == '.'))
      posix::AppendPercentEscape(escaped, static_cast<unsigned char>(c));
    else
      escaped += c;
  }
  const QByteArray encoded = QByteArray::fromStdString(escaped);
  // For example, a 251-byte escaped name gives exactly 255 bytes with ".log" and is kept whole.
  if (encoded.size() + kSuffixSize <= kMaxFileName) return encoded + kSuffix;

  // The hash is taken over the raw name, not the escaped form.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(kDigestHexDigits);
  // 255 - 4 - 2 - 16 leaves 233 bytes of the escaped name.
  qsizetype keep = kMaxFileName - kSuffixSize - (sizeof kShortenedMark - 1) - kDigestHexDigits;
  // Never inside a "%XX" nor inside a UTF-8 character.
  if (encoded[keep - 1] == '%') keep -= 1;
  else if (encoded[keep - 2] == '%') keep -= 2;
  while (keep > 0 && IsUtf8Continuation(encoded[keep])) --keep;
  return encoded.left(keep) + kShortenedMark + digest + kSuffix;
}

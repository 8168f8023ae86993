/*
 * Writes and reads the signed list of a base set. Text renders the header, the serial and one line
 * per file. Parse checks that same layout line by line against the name rules and the size and
 * count bounds, so any manifest it accepts is sorted, has unique names and stays within bounds.
 * The signature travels separately, as one line of base64.
 */
#include "update/Manifest.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
constexpr char kHeader[] = "VYR bases 1";
constexpr qsizetype kSignatureBytes = 64;  // Ed25519

bool IsLowerHex(const QByteArray& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsDecimal(const QByteArray& s) {
  // At most 18 digits keeps the value under 10^18, so it cannot overflow the qint64 or quint64 it
  // is read into.
  return !s.isEmpty() && s.size() <= 18 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool Manifest::IsBaseFileName(const QString& name) {
  // The first character class leaves out '.', and the case option lets ".YAR" end a name as well.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*\\.(yar|yara)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  return name.size() <= 255 && !name.contains(QStringLiteral("..")) && plain.match(name).hasMatch();
}

QByteArray Manifest::Text() const {
  QByteArray text = QByteArray(kHeader) + "\nserial " + QByteArray::number(serial) + "\n";
  for (const BaseFileEntry& f : files)
    text += f.sha256 + " " + QByteArray::number(f.size) + " " + f.name.toUtf8() + "\n";
  return text;
}

qint64 Manifest::TotalBytes() const {
  qint64 total = 0;
  for (const BaseFileEntry& f : files) total += f.size;
  return total;
}

std::optional<Manifest> Manifest::Parse(const QByteArray& text, QString& error) {
  auto fail = [&error](const QString& why) {
    error = why;
    return std::nullopt;
  };
  if (!text.endsWith('\n')) return fail(QStringLiteral("it does not end with a line end"));
  // The final LF is cut off first, so the split yields no empty last line. An empty line inside
  // the text has only one field and fails below.
  const QList<QByteArray> lines = text.chopped(1).split('\n');
  if (lines.size() < 2 || lines[0] != kHeader || !lines[1].startsWith("serial ") ||
      !IsDecimal(lines[1].mid(7)))
    return fail(QStringLiteral("it does not begin with the header and serial lines"));
  Manifest manifest;
  manifest.serial = lines[1].mid(7).toULongLong();
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QString where = QStringLiteral("line %1").arg(i + 1);
    const QList<QByteArray> fields = lines[i].split(' ');
    if (fields.size() != 3) return fail(where + QStringLiteral(" is not \"digest size name\""));
    BaseFileEntry entry;
    entry.sha256 = fields[0];
    if (entry.sha256.size() != 64 || !IsLowerHex(entry.sha256))
      return fail(where + QStringLiteral(" has no SHA-256 digest"));
    if (!IsDecimal(fields[1])) return fail(where + QStringLiteral(" has no size"));
    entry.size = fields[1].toLongLong();
    if (entry.size > kMaxFileBytes)
      return fail(where + QStringLiteral(" lists a file larger than %1 bytes").arg(kMaxFileBytes));
    entry.name = QString::fromUtf8(fields[2]);
    // The round trip through UTF-8 refuses bytes that are not valid UTF-8.
    if (entry.name.toUtf8() != fields[2] || !IsBaseFileName(entry.name))
      return fail(where + QStringLiteral(" names no plain base file (*.yar, *.yara)"));
    // Names must strictly rise, which rejects a repeat too: "a.yar" after "a.yar" fails here.
    if (!manifest.files.isEmpty() && manifest.files.last().name >= entry.name)
      return fail(where + QStringLiteral(" is out of name order or repeats a name"));
    manifest.files.append(entry);
    // The count is checked after appending, so the error comes with the 4097th file line.
    if (manifest.files.size() > kMaxFiles)
      return fail(QStringLiteral("it lists more than %1 files").arg(kMaxFiles));
  }
  if (manifest.files.isEmpty()) return fail(QStringLiteral("it lists no base file"));
  // Each size is at most 256 MiB and there are at most 4096 files, so the sum cannot overflow.
  if (manifest.TotalBytes() > kMaxSetBytes)
    return fail(QStringLiteral("its files come to more than %1 bytes").arg(kMaxSetBytes));
  return manifest;
}

QByteArray Manifest::SignatureText(const QByteArray& signature) {
  return signature.toBase64() + "\n";
}

QByteArray Manifest::SignatureFromText(const QByteArray& text) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  // trimmed() drops the LF that SignatureText adds. Anything that is not clean base64 of exactly
  // 64 bytes gives an empty result.
  if (!decoded || decoded.decoded.size() != kSignatureBytes) return {};
  return decoded.decoded;
}

#include "runonce/RunOnceLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/posix/FileIo.h"
#include "platform/posix/XdgFolders.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The code point of the well-formed UTF-8 sequence at s[i] and its length; length 0 when there
// is none.
std::pair<char32_t, int> Utf8At(const QByteArray& s, qsizetype i) {
  auto byte = [&](qsizetype k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return {b, 1};
  int n = 0;
  char32_t cp = 0, min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (i + n > s.size()) return {0, 0};
  for (int k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

// Characters that would let a name pass for another on screen or start a new line.
bool Misleading(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C || cp == 0xFEFF;
}

}  // namespace

std::string RunOnceLog::Shown(const QByteArray& bytes) {
  std::string out = "\"";
  for (qsizetype i = 0; i < bytes.size();) {
    const auto [cp, n] = Utf8At(bytes, i);
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (n == 0) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
      continue;
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (Misleading(cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(bytes.constData() + i, static_cast<std::size_t>(n));
    }
    i += n;
  }
  return out + "\"";
}

std::string RunOnceLog::FilePath() { return posix::StateHome() + "/vyr/runonce.log"; }

std::string RunOnceLog::Stamped(const std::string& text) {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() + " " +
         text + "\n";
}

void RunOnceLog::Append(const std::string& line) {
  // A log that cannot be written loses the line, never the work.
  const std::string path = FilePath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // One write per line, so lines of runs at the same moment do not interleave.
  posix::AppendToFile(path.c_str(), line, 0600);
}

void RunOnceLog::Note(const std::string& text) { Append(Stamped(text)); }

void RunOnceLog::Problem(const std::string& text) {
  const std::string line = Stamped(text);
  std::fputs(("runonce: " + line).c_str(), stderr);
  Append(line);
}

/*
 * Writes runonce's log. Shown quotes registry bytes so they print on one line as unambiguous text,
 * and Stamped prefixes the local time. Append adds the line to runonce.log under the XDG state
 * folder, creating its folders first. Problem also copies the line to stderr, while Note only logs
 * it.
 */
#include "runonce/RunOnceLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/posix/FileIo.h"
#include "platform/posix/Utf8.h"
#include "platform/posix/XdgFolders.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Characters that would let a name pass for another on screen or start a new line.
bool Misleading(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C || cp == 0xFEFF;
}

}  // namespace

std::string RunOnceLog::Shown(const QByteArray& bytes) {
  std::string out = "\"";
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, n] = posix::Utf8At(text, i);
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // A byte that starts no well-formed character is shown alone as \xHH and the walk moves one
    // byte on, so a lone 0xC3 before 'x' reads "\xC3x".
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
      out.append(text.substr(i, n));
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
  // Errors land in ec and are not checked; a folder that cannot be made shows up as AppendToFile
  // failing, whose result is also ignored.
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

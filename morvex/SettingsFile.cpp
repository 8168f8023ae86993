/*
 * Reads a small settings file and walks its key=value lines: Read gives empty text for a file that
 * cannot be opened, is not regular or exceeds kMaxBytes, and ForEach hands each trimmed key and
 * value on.
 */
#include "morvex/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex::SettingsFile {
namespace {

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string Read(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on a FIFO or device; fstat then turns away anything but a
  // regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= kMaxBytes) {
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= kMaxBytes)
      text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

void ForEach(std::string_view text,
             const std::function<void(std::string_view key, std::string_view value)>& each) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t eol = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const size_t eq = line.find('=');
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c".
    if (eq == std::string_view::npos) continue;
    each(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
}

}  // namespace morvex::SettingsFile

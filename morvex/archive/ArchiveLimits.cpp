#include "morvex/archive/ArchiveLimits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace morvex {
namespace {

constexpr size_t kMaxSettingsBytes = 64u << 10;

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::optional<uint64_t> Positive(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

void Apply(ArchiveLimits& limits, std::string_view key, uint64_t value) {
  if (key == "max_unpacked_mb" && value <= (UINT64_MAX >> 20)) {
    limits.maxUnpackedBytes = value << 20;
  } else if (key == "max_ratio") {
    limits.maxRatio = value;
  } else if (key == "max_members") {
    limits.maxMembers = value;
  } else if (key == "max_depth" && value <= ArchiveLimits::kDepthCap) {
    limits.maxDepth = static_cast<uint32_t>(value);
  } else if (key == "max_seconds" && value <= 86400 * 365) {
    limits.maxTime = std::chrono::seconds(value);
  }
}

}  // namespace

ArchiveLimits ArchiveLimits::Parse(const std::string& text) {
  ArchiveLimits limits;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t eol = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (const std::optional<uint64_t> value = Positive(Trim(line.substr(eq + 1))))
      Apply(limits, Trim(line.substr(0, eq)), *value);
  }
  return limits;
}

ArchiveLimits ArchiveLimits::Load(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= kMaxSettingsBytes) {
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= kMaxSettingsBytes)
      text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return Parse(text);
}

}  // namespace morvex

/*
 * Reads archive limits from settings text. Parse passes each key and value through Positive, which
 * accepts only a whole decimal number above zero with nothing after it. Apply then stores the
 * number in the matching field after a range check. Load reads the file first, so a missing file
 * keeps every default.
 */
#include "morvex/archive/ArchiveLimits.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "morvex/SettingsFile.h"

namespace morvex {
namespace {

std::optional<uint64_t> Positive(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12abc" leaves end short of the text, and "-5", "0" or an overflowing number also give
  // nullopt.
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

void Apply(ArchiveLimits& limits, std::string_view key, uint64_t value) {
  // Values above UINT64_MAX >> 20 would overflow the shift into bytes and are ignored; 512 becomes
  // 536,870,912.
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
  SettingsFile::ForEach(text, [&](std::string_view key, std::string_view value) {
    if (const std::optional<uint64_t> number = Positive(value)) Apply(limits, key, *number);
  });
  return limits;
}

ArchiveLimits ArchiveLimits::Load(const std::string& path) { return Parse(SettingsFile::Read(path)); }

}  // namespace morvex

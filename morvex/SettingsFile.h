#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace morvex {

// The engine's settings file beside the bases: "key = value" lines; blank lines and lines that
// start with '#' or ';' are passed over, as are lines without '='.
namespace SettingsFile {

inline constexpr size_t kMaxBytes = 64u << 10;

// The file's text; empty when it is missing, not a regular file or larger than kMaxBytes.
std::string Read(const std::string& path);
// Every setting in the text, in order, key and value without surrounding blanks.
void ForEach(std::string_view text, const std::function<void(std::string_view key, std::string_view value)>& each);

}  // namespace SettingsFile
}  // namespace morvex

#pragma once

// Letter case as the profile files, the registry and the command interpreter compare it: ASCII
// letters only, every other byte as it is. Plain C++, no Qt.

#include <string>
#include <string_view>

namespace posix {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string_view text);

bool SameIgnoringCase(std::string_view a, std::string_view b);

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace posix

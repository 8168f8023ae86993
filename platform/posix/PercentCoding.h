#pragma once

// Percent-decoding of the values that the profile and registry files store encoded.

#include <string>
#include <string_view>

namespace posix {

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);

// "%XX" becomes the byte XX; a '%' not followed by two hex digits stays as it is (files
// written by hand).
std::string PercentDecoded(std::string_view s);

}  // namespace posix

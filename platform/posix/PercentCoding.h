#pragma once

// Percent-coding of what the profile and registry files, and file names made from user text,
// cannot hold as it is.

#include <string>
#include <string_view>

#include "platform/posix/HexDigit.h"

namespace posix {

// Appends "%XX", XX the byte in upper-case hex.
void AppendPercentEscape(std::string& out, unsigned char byte);

// "%XX" becomes the byte XX; a '%' not followed by two hex digits stays as it is (files
// written by hand).
std::string PercentDecoded(std::string_view s);

}  // namespace posix

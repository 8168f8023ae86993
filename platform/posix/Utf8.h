#pragma once

// One UTF-8 character read from bytes that may hold anything. Plain C++, no Qt.

#include <cstddef>
#include <string_view>

namespace posix {

struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 0;  // 0: no well-formed character starts here
};

// The character at text[at]: a well-formed sequence only, so an overlong form, a surrogate, a
// code point above U+10FFFF, a stray continuation byte or a sequence cut short gives length 0.
Utf8Char Utf8At(std::string_view text, std::size_t at);

}  // namespace posix

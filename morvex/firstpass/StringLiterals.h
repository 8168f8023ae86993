#pragma once

#include <string>
#include <vector>

#include "morvex/firstpass/RuleSource.h"

namespace morvex {

// A run of bytes that a match must contain; caseless compares ASCII letters without case,
// as libyara's nocase does.
struct Literal {
  std::string bytes;
  bool caseless = false;

  bool operator==(const Literal&) const = default;
};

// Literals of a string such that every match of the string contains one of them. Empty when the
// string promises no fixed bytes: regular expressions, encoded texts, hex strings without a
// fixed byte.
std::vector<Literal> LiteralsOf(const SourceString& string);

// The length of the shortest of a string's literals; 0 when it has none.
size_t ShortestLiteral(const std::vector<Literal>& literals);

}  // namespace morvex

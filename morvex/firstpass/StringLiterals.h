#pragma once

#include <string>
#include <vector>

#include "morvex/firstpass/RuleSource.h"

namespace morvex {

// A run of bytes that a match must contain; caseless compares ASCII letters without case,
// as libyara's nocase does. Or, for a regular expression or a hex string whose run is too short
// to tell files apart, a Hyperscan pattern (HyperscanPatterns) that matches wherever the string
// does.
struct Literal {
  std::string bytes;  // the pattern's text for a pattern
  bool caseless = false;
  bool pattern = false;

  bool operator==(const Literal&) const = default;
};

// A text in its wide form: each byte followed by a zero byte, as libyara's `wide` means.
std::string Widened(const std::string& text);

// Literals of a string such that every match of the string contains one of them. Empty when the
// string promises no fixed bytes: encoded texts, hex strings without a fixed byte, regular
// expressions with neither a run nor a pattern.
// Without patterns, a regular expression offers its run only.
std::vector<Literal> LiteralsOf(const SourceString& string, bool patterns = true);

// The length of the shortest of a string's literals, a pattern counting as kPatternLength;
// 0 when it has none.
size_t ShortestLiteral(const std::vector<Literal>& literals);
inline constexpr size_t kPatternLength = 4;

}  // namespace morvex

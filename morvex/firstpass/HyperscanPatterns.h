#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Patterns for Hyperscan that match wherever a string of a rule does, all checked with the same
// flags, which a database of them must be compiled with too.
unsigned PatternFlags(bool caseless);

// Bytes as a pattern that matches them, every byte spelled out as \xHH.
std::string SpelledPattern(std::string_view bytes);

// A regular expression of a rule, written for Hyperscan so that it matches wherever libyara's
// matches: every byte spelled out, \d \w \s as the classes libyara means, '.' matching any byte
// (libyara's 's' flag or not), word boundaries left out. nullopt when the expression holds
// anything this writer does not follow (anchors, an ambiguous class, an unknown escape), holds a
// counted repeat above 32, when Hyperscan refuses it, or when it can match nothing at all: the
// string then has no pattern.
// A pattern whose matches can be shorter than shortestMatch bytes is refused too.
std::optional<std::string> HyperscanPattern(const std::string& regex, bool caseless,
                                            size_t shortestMatch = 1);

// A regular expression of a rule, written for Hyperscan so that it matches exactly where
// libyara's does, in the ascii or the wide form ('.' is any byte but a line feed without the
// 's' flag; a word boundary is kept, and refused in the wide form), with the shortest and
// longest width of its matches (UINT_MAX: no bound). Compiled with PatternFlags(caseless).
// nullopt as for HyperscanPattern, and for a pattern that can match nothing at all.
struct ExactRegex {
  std::string pattern;
  unsigned minWidth = 0;
  unsigned maxWidth = 0;
};
std::optional<ExactRegex> ExactHyperscanPattern(const std::string& regex, bool caseless, bool dotAll,
                                                bool wide);

// A hex string's body ({ 4D 5A ?? 5? [2-4] ( 01 | 02 ) }), written for Hyperscan: bytes spelled
// out, '??' as any byte, a half-known byte as the class of its sixteen, jumps as counted
// repeats of any byte, alternatives as they are. nullopt for what this writer does not follow
// (negated bytes, jumps above 32 or malformed bodies) and what Hyperscan refuses.
std::optional<std::string> HexHyperscanPattern(const std::string& body);

}  // namespace morvex

#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace morvex {

// A regular expression of a rule, written for Hyperscan so that it matches wherever libyara's
// matches: every byte spelled out, \d \w \s as the classes libyara means, '.' matching any byte
// (libyara's 's' flag or not), word boundaries left out. nullopt when the expression holds
// anything this writer does not follow (anchors, an ambiguous class, an unknown escape), holds a
// counted repeat above 256, when Hyperscan refuses it, or when it can match nothing at all: the
// string then has no pattern.
// A pattern whose matches can be shorter than shortestMatch bytes is refused too.
std::optional<std::string> HyperscanPattern(const std::string& regex, bool caseless,
                                            size_t shortestMatch = 1);

}  // namespace morvex

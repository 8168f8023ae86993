#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "morvex/firstpass/RuleSource.h"

namespace morvex {

// Clauses on a rule's strings that all hold whenever the rule's condition is true: each is a
// set of strings of which at least one matches, all of them with literals. nullopt when the
// condition gives no such proof: it may be true without any string (nothing but filesize or
// modules, anything under 'not', other rules, loops over all of a range that may be empty,
// strings without literals, ...).
//
// shortestLiteral[i] is the length of the shortest literal of the rule's string i, 0 when it
// has none. Where a condition allows a choice (one side of 'or', the strings of 'N of'), the
// strings with the longest literals are chosen, and a rule has at most a few clauses.
using StringClauses = std::vector<std::vector<size_t>>;
std::optional<StringClauses> NeededStrings(const SourceRule& rule,
                                           const std::vector<size_t>& shortestLiteral);

}  // namespace morvex

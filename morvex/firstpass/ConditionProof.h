#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "morvex/firstpass/RuleSource.h"

namespace morvex {

// Strings of a rule of which at least one matches whenever the rule's condition is true, all of
// them with literals. nullopt when the condition gives no such proof: it may be true without
// any of them (nothing but filesize or modules, anything under 'not', other rules, loops
// over all of a range that may be empty, strings without literals, ...).
//
// shortestLiteral[i] is the length of the shortest literal of the rule's string i, 0 when it
// has none; among proofs the one whose literals are longest is chosen.
std::optional<std::vector<size_t>> NeededStrings(const SourceRule& rule,
                                                 const std::vector<size_t>& shortestLiteral);

}  // namespace morvex

#pragma once

#include <cstdint>

#include "morvex/bases/VirusInfo.h"

namespace morvex {

// The host sets bits 0, 1, 2, 5, 8 and 11 always, bits 3, 6 and 9 for the heuristic analyser
// and bits 4, 7 and 10 for the redundant scan on top of it. A group counts only when all
// three of its bits are set, and the redundant scan only with the analyser: heuristic rules
// can be wrong, so a partly set word does not switch them on.
inline constexpr uint32_t kAnalyserBits = (1u << 3) | (1u << 6) | (1u << 9);
inline constexpr uint32_t kRedundantBits = (1u << 4) | (1u << 7) | (1u << 10);

// The highest rule level a scan in this mode listens to.
constexpr RuleLevel EngineModeLevel(uint32_t mode) {
  if ((mode & kAnalyserBits) != kAnalyserBits) return RuleLevel::Signature;
  if ((mode & kRedundantBits) != kRedundantBits) return RuleLevel::Analyser;
  return RuleLevel::Redundant;
}

static_assert(EngineModeLevel(2343) == RuleLevel::Signature);
static_assert(EngineModeLevel(2927) == RuleLevel::Analyser);
static_assert(EngineModeLevel(4095) == RuleLevel::Redundant);

}  // namespace morvex

#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "morvex/RuleCosts.h"

namespace morvex {

// The processor time that one object's examination took, by the part of the engine that spent
// it.
struct ExaminationTimes {
  // libyara over the object's own bytes.
  std::chrono::nanoseconds yara{};
  // libclamav's own work: what the YARA bases did with the objects it took out is not in it.
  std::chrono::nanoseconds libclamav{};
};

// The host's note on an object of objectBytes on which a part took `slow` or more: each such
// part with its time, and for the YARA rules those that cost the most, timed on the object's
// first sampleBytes (slowest; none when no rule stood out).
std::string SlowObjectNote(const ExaminationTimes& took, std::chrono::nanoseconds slow,
                           const std::vector<RuleCost>& slowest, size_t sampleBytes,
                           size_t objectBytes);

}  // namespace morvex

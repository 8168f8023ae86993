/*
 * Keeps a per-scan bit table so each virus name is counted once: Fnv1a32 hashes the name, and
 * MarkVirus sets its bit and tells whether the bit was newly set.
 */
#include "morvex/VirusMarks.h"

#include "morvex/morvex.h"

namespace morvex {

static_assert(kMarkBits / 8 == MORVEX_MARKS_BYTES, "one bit per mark fills the table exactly");

uint32_t Fnv1a32(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

bool MarkVirus(uint8_t* table, std::string_view name) {
  const uint32_t bit = Fnv1a32(name) % kMarkBits;
  uint8_t& byte = table[bit / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  // Two names that hash to the same bit share it, so the second one also reports false.
  if (byte & mask) return false;
  byte |= mask;
  return true;
}

}  // namespace morvex

// A small deterministic generator (xoshiro256**, seeded through splitmix64). The benchmark data
// must come out byte for byte the same on every machine and library version, which the standard
// distributions do not promise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyrbench {

class Random {
public:
  explicit Random(uint64_t seed) {
    for (auto& word : state_) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      word = z ^ (z >> 31);
    }
  }

  uint64_t next() {
    const uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // Uniform in [0, bound); the modulo bias is irrelevant at the bounds used here.
  uint64_t below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
  // Uniform in [lo, hi].
  uint64_t between(uint64_t lo, uint64_t hi) { return lo + below(hi - lo + 1); }
  // True with the given chance in percent.
  bool percent(unsigned chance) { return below(100) < chance; }
  uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }

  void fill(uint8_t* out, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      const uint64_t v = next();
      for (int k = 0; k < 8; ++k) out[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    if (i < size) {
      const uint64_t v = next();
      for (int k = 0; i < size; ++k, ++i) out[i] = static_cast<uint8_t>(v >> (8 * k));
    }
  }

private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t state_[4];
};

}  // namespace vyrbench

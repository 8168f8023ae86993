#pragma once

#include <cstdint>
#include <string_view>

namespace morvex {

uint32_t Fnv1a32(std::string_view bytes);

// The scan's table of viruses already counted: one bit per virus name, at
// Fnv1a32(name) mod kMarkBits. Sets the virus's bit; true when it was clear.
bool MarkVirus(uint8_t* table, std::string_view name);

inline constexpr uint32_t kMarkBits = 80000;

}  // namespace morvex

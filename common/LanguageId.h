#pragma once

#include <cstdint>

// Interface language number, shared by both programs.
using LanguageId = std::uint8_t;

namespace Languages {
constexpr LanguageId English = 1;
constexpr LanguageId Russian = 2;
constexpr LanguageId Ukrainian = 3;
}  // namespace Languages

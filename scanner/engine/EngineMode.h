#pragma once

#include <cstdint>

// The flag word passed to the engine with every call: bits 0, 1, 2, 5, 8 and 11 always; bits 3,
// 6 and 9 with the heuristic analyser; bits 4, 7 and 10 with the redundant scan, which counts
// only together with the analyser.
constexpr std::uint32_t BuildEngineMode(bool heuristicAnalyser, bool redundantScan) {
  std::uint32_t mode = 0x927;
  if (heuristicAnalyser) {
    mode |= 0x248;
    if (redundantScan) mode |= 0x490;
  }
  return mode;
}

constexpr std::int32_t BuildArchiveMode(bool testArchives) { return testArchives ? -1 : 0; }

static_assert(BuildEngineMode(false, true) == 2343);
static_assert(BuildEngineMode(true, false) == 2927);
static_assert(BuildEngineMode(true, true) == 4095);

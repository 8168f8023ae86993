#pragma once

#include <cstdint>

#include "common/LanguageId.h"

// The one scan state of the process.
struct ScanState {
  bool StopRequested = true;  // set while no scan runs
  bool Paused = false;
  bool ReportActive = false;
  bool RebootNeeded = false;
  std::int32_t TimerTicks = 0;
  std::int64_t StartTimeMs = 0;  // on the monotonic clock
  std::int64_t ElapsedMs = 0;
  std::int64_t ExpectedKB = 0;
  std::int64_t ScannedKB = 0;
  std::int64_t Percent = 0;
  std::int64_t LastPercent = 0;
  std::int32_t SavedPolicy = 0;
  LanguageId ScanLanguage = 1;
  std::uint32_t EngineMode = 0;
  std::int32_t ArchiveMode = 0;
  std::uint8_t SkipReport = 0;
};

// The counters of one scan.
struct ScanCounters {
  std::int32_t Folders = 0;
  std::int32_t Files = 0;
  std::int32_t Archives = 0;
  std::int32_t Viruses = 0;
  std::int32_t VirusBodies = 0;
  std::int32_t Suspicious = 0;
  std::int32_t Disinfected = 0;
  std::int32_t Deleted = 0;
  std::int32_t FindingsLines = 0;
};

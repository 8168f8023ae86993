#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace morvex {

// How far the engine goes into one archive before it gives up on it. Every figure counts
// the whole object: the archive file, its members and the members of archives inside them.
struct ArchiveLimits {
  // Bytes handed out by the decompressors, never the sizes that headers claim.
  uint64_t maxUnpackedBytes = uint64_t{512} << 20;
  // Bytes unpacked per byte of the archive file; checked once kRatioFloor bytes are out, so
  // small archives of very repetitive data stay examinable.
  uint64_t maxRatio = 100;
  uint64_t maxMembers = 10000;
  // Archives inside archives: the file itself is level 1.
  uint32_t maxDepth = 8;
  std::chrono::seconds maxTime{120};

  static constexpr uint64_t kRatioFloor = uint64_t{16} << 20;
  // Each level keeps a reader and a member buffer open while the next one is walked.
  static constexpr uint32_t kDepthCap = 64;

  // Reads "key = value" lines from the engine's settings file. A missing file, an unknown key
  // or a value that is not a whole number above 0 leaves that setting at its default.
  static ArchiveLimits Load(const std::string& path);
  // The same from text already in memory.
  static ArchiveLimits Parse(const std::string& text);

  bool operator==(const ArchiveLimits&) const = default;
};

}  // namespace morvex

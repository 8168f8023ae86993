#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "morvex/archive/ArchiveLimits.h"
#include "morvex/archive/MemoryWindow.h"

struct archive;
struct archive_entry;

namespace morvex {

class ArchiveFindings;
class ArchiveFormats;
class MemberBytes;
class Matcher;
class Pacer;

// What one walk saw.
struct WalkSummary {
  bool archive = false;   // the bytes were an archive libarchive could open
  int32_t examined = 0;   // members at every level that went through the matcher
  int32_t flagged = 0;    // of those, members a rule matched
  bool stopped = false;   // StopScan ended the walk
  size_t peakInMemory = 0;  // the most member bytes held in memory at once
  int32_t spilled = 0;    // members that did not fit in memory and went to a temporary file
};

// Unpacks an archive held in memory member by member and runs every member, whole, through
// the same Matcher::Match the file itself gets; archives inside members are walked in turn.
// The limits hold for the whole walk; hitting one ends it with a note. Members are held in
// memory up to memoryWindow bytes at once over all levels; a member beyond that goes to an
// unnamed temporary file and is read through a mapping whose pages go back as the walk goes
// (MemberBytes), so that memory does not grow with what the archive unpacks to.
class ArchiveWalk {
 public:
  // The most a file may be for the engine to hold it in memory (FileReader) is also what one
  // walk holds of members.
  static constexpr size_t kMemoryWindow = 64u << 20;

  ArchiveWalk(const ArchiveFormats& formats, const ArchiveLimits& limits, Matcher& matcher,
              Pacer& pacer, ArchiveFindings& findings, size_t memoryWindow = kMemoryWindow);

  // name: how the archive is called in findings (its path).
  WalkSummary Walk(std::string_view name, const uint8_t* data, size_t size);

  static constexpr size_t kChunk = 64u << 10;
  // A member's bytes go to the findings in parts of this size, the host let in between.
  static constexpr size_t kExaminedPart = 1u << 20;

 private:
  // How a level of the walk ended.
  enum class End { NotArchive, Finished, Damaged, OutOfLimits, Stopped };

  // asOneMember: the bytes are a compressed stream read as one member, whatever they hold.
  End WalkLevel(const std::string& name, const uint8_t* data, size_t size, uint32_t depth,
                bool asOneMember = false);
  End ExamineMember(archive* a, archive_entry* entry, const std::string& archiveName,
                    const std::string& member, uint32_t depth);
  // Unpacks the member's data into bytes, counting every byte against the limits. result gets
  // the libarchive code that ended the data (ARCHIVE_OK at its end); a member that could not
  // be held ends Finished with bytes.failure() set.
  End Unpack(archive* a, const std::string& archiveName, MemberBytes& bytes, int& result);
  // The member's bytes to the findings, in parts.
  End TellExamined(const MemberBytes& bytes);
  // The same for data that is not examined, so that skipping it is counted and paced too.
  End Drain(archive* a, const std::string& archiveName);
  // The limit the walk has crossed, as a message; empty while within them.
  std::string CrossedLimit() const;
  End OutOfLimits(std::string_view archiveName);

  const ArchiveFormats& formats_;
  const ArchiveLimits limits_;
  Matcher& matcher_;
  Pacer& pacer_;
  ArchiveFindings& findings_;

  size_t packed_ = 0;
  uint64_t unpacked_ = 0;
  uint64_t members_ = 0;
  // Archives found below max_depth and not opened: told once, at the end of the walk.
  uint64_t tooDeep_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
  WalkSummary summary_;
  MemoryWindow window_;
  std::unique_ptr<uint8_t[]> scratch_;
};

}  // namespace morvex

#include "morvex/archive/ArchiveWalk.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "morvex/Matcher.h"
#include "morvex/Pacer.h"
#include "morvex/archive/ArchiveFindings.h"
#include "morvex/archive/ArchiveFormats.h"
#include "morvex/archive/MemberBytes.h"

namespace morvex {

namespace {

bool ThroughDecompressor(archive* a) {
  for (int i = 0; i < archive_filter_count(a); ++i)
    if (archive_filter_code(a, i) != ARCHIVE_FILTER_NONE) return true;
  return false;
}

// A lone compressed file (x.exe.gz) holds one member: the file without its last extension.
std::string LoneMemberName(std::string_view archiveName) {
  const size_t slash = archiveName.rfind('/');
  std::string_view base =
      slash == std::string_view::npos ? archiveName : archiveName.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return base.empty() ? std::string("data") : std::string(base);
}

std::string MemberPath(archive* a, archive_entry* entry, std::string_view archiveName) {
  if (archive_format(a) == ARCHIVE_FORMAT_RAW) return LoneMemberName(archiveName);
  const char* path = archive_entry_pathname(entry);
  if (!path) path = archive_entry_pathname_utf8(entry);
  std::string_view member = path ? path : "";
  // The joined name has exactly one "/" between archive and member.
  while (!member.empty() && member.front() == '/') member.remove_prefix(1);
  return member.empty() ? std::string("?") : std::string(member);
}

// While a member is read from its temporary file, its pages go back each time the host is let
// in, besides what was given back before (the file in hand, the levels above).
class PagesGivenBack {
 public:
  PagesGivenBack(Pacer& pacer, MemberBytes& bytes) : pacer_(pacer) {
    previous_ = pacer_.OnEachInterval([this, &bytes] {
      if (previous_) previous_();
      bytes.ReleasePages();
    });
  }
  ~PagesGivenBack() { pacer_.OnEachInterval(std::move(previous_)); }
  PagesGivenBack(const PagesGivenBack&) = delete;
  PagesGivenBack& operator=(const PagesGivenBack&) = delete;

 private:
  Pacer& pacer_;
  std::function<void()> previous_;
};

}  // namespace

ArchiveWalk::ArchiveWalk(const ArchiveFormats& formats, const ArchiveLimits& limits,
                         Matcher& matcher, Pacer& pacer, ArchiveFindings& findings,
                         size_t memoryWindow)
    : formats_(formats),
      limits_(limits),
      matcher_(matcher),
      pacer_(pacer),
      findings_(findings),
      window_(memoryWindow) {}

WalkSummary ArchiveWalk::Walk(std::string_view name, const uint8_t* data, size_t size) {
  summary_ = {};
  packed_ = std::max<size_t>(size, 1);
  unpacked_ = 0;
  members_ = 0;
  tooDeep_ = 0;
  deadline_ = std::chrono::steady_clock::now() + limits_.maxTime;
  window_.ResetPeak();
  if (!formats_.LooksLikeArchive(data, size)) return summary_;
  const End end = WalkLevel(std::string(name), data, size, 1);
  summary_.peakInMemory = window_.peak();
  summary_.archive = end != End::NotArchive;
  summary_.stopped = end == End::Stopped;
  // Archive bombs nest many archives per level: one line for all of them.
  if (tooDeep_ > 0 && !summary_.stopped)
    findings_.Note(name, "Archive nested more than " + std::to_string(limits_.maxDepth) +
                             " levels deep, not opened (max_depth): " + std::to_string(tooDeep_) +
                             (tooDeep_ == 1 ? " member" : " members"));
  return summary_;
}

ArchiveWalk::End ArchiveWalk::WalkLevel(const std::string& name, const uint8_t* data,
                                        size_t size, uint32_t depth, bool asOneMember) {
  const OpenedArchive opened =
      asOneMember ? formats_.OpenAsOneMember(data, size) : formats_.OpenMemory(data, size);
  if (!opened.reader) {
    if (!opened.undecodable) return End::NotArchive;
    // Typically a compressed stream cut short: it fails while libarchive looks for a format.
    findings_.Note(name, "Damaged archive, not examined: " + opened.error);
    return End::Finished;
  }
  archive* a = opened.reader.get();
  bool damageTold = false;
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) {
      // A compressed stream whose data starts with a zero block passes for an empty tar archive
      // (the block is tar's end marker), and disk images often start so: a stream that yields
      // no member is read again as one.
      if (first && !asOneMember && ThroughDecompressor(a))
        return WalkLevel(name, data, size, depth, true);
      return End::Finished;
    }
    // Anything the raw reader opens without a decompressor is the plain file itself.
    if (first && archive_format(a) == ARCHIVE_FORMAT_RAW && !ThroughDecompressor(a))
      return End::NotArchive;
    if (r < ARCHIVE_WARN) {
      // A member cut short already told of the damage that ends the archive.
      if (!damageTold)
        findings_.Note(name, (first ? "Damaged archive, not examined: "
                                    : "Damaged archive, not fully examined: ") +
                                 ArchiveError(a));
      return End::Finished;
    }
    damageTold = false;
    if (++members_ > limits_.maxMembers || !CrossedLimit().empty()) return OutOfLimits(name);
    if (pacer_.Checkpoint()) return End::Stopped;

    const std::string member = name + "/" + MemberPath(a, entry, name);
    const unsigned type = archive_entry_filetype(entry);
    End end;
    // Directories, links and devices carry no file to examine; an entry of no stated type
    // might still be unpacked as one.
    if (type != AE_IFREG && type != 0) {
      end = Drain(a, name);
    } else if (archive_entry_is_encrypted(entry)) {
      findings_.Note(member, "Encrypted, not examined");
      end = End::Finished;
    } else {
      end = ExamineMember(a, entry, name, member, depth);
    }
    if (end == End::OutOfLimits || end == End::Stopped) return end;
    damageTold = end == End::Damaged;
  }
}

ArchiveWalk::End ArchiveWalk::ExamineMember(archive* a, archive_entry* entry,
                                            const std::string& archiveName,
                                            const std::string& member, uint32_t depth) {
  findings_.Entering(member);
  MemberBytes bytes(window_);
  int result = ARCHIVE_OK;
  const End unpacked = Unpack(a, archiveName, bytes, result);
  if (bytes.spilled()) ++summary_.spilled;
  if (unpacked != End::Finished) return unpacked;
  if (!bytes.failure().empty() || !bytes.Seal()) {
    // A part is not examined as if it were the member. The rest of its data is skipped,
    // counted as always; the next member may still fit.
    findings_.Note(member, "Archive not fully examined: " + bytes.failure());
    return Drain(a, archiveName);
  }
  // Some formats tell of encryption only when the data is asked for.
  if (result != ARCHIVE_OK && bytes.size() == 0 && archive_entry_is_encrypted(entry)) {
    findings_.Note(member, "Encrypted, not examined");
    return End::Finished;
  }
  if (result != ARCHIVE_OK)
    findings_.Note(member, "Damaged, not fully examined: " + ArchiveError(a));
  // What could be unpacked is examined all the same.
  if (pacer_.BeforeLongStep()) return End::Stopped;
  std::optional<PagesGivenBack> pagesGivenBack;
  if (bytes.spilled()) pagesGivenBack.emplace(pacer_, bytes);
  // The member's own name for the rules' variables; the archive's owner owns it too.
  ObjectVariables archiveObject = matcher_.object();
  matcher_.SetObject(ObjectVariables::ForPath(member, archiveObject.owner));
  const Matcher::Verdict verdict = matcher_.Match(bytes.data(), bytes.size());
  matcher_.SetObject(std::move(archiveObject));
  if (pacer_.StopRequested()) return End::Stopped;
  ++summary_.examined;
  if (verdict.failed) {
    findings_.Note(member, "The engine could not finish examining this object");
  } else if (verdict.rule != Matcher::kNoRule) {
    ++summary_.flagged;
    findings_.Flagged(member, verdict.rule);
  }
  if (TellExamined(bytes) == End::Stopped) return End::Stopped;

  if (formats_.LooksLikeArchive(bytes.data(), bytes.size())) {
    if (depth >= limits_.maxDepth) {
      ++tooDeep_;
    } else {
      const End inner = WalkLevel(member, bytes.data(), bytes.size(), depth + 1);
      if (inner == End::OutOfLimits || inner == End::Stopped) return inner;
    }
  }
  if (bytes.faulted())
    findings_.Note(member, "Archive not fully examined: this member's temporary file could not "
                           "be read back");
  // libarchive may still find the next member after a fatal data error (zip reads each
  // member from its central directory); the next header tells.
  return result == ARCHIVE_OK ? End::Finished : End::Damaged;
}

ArchiveWalk::End ArchiveWalk::Unpack(archive* a, const std::string& archiveName,
                                     MemberBytes& bytes, int& result) {
  for (;;) {
    uint8_t* room = bytes.Room(kChunk);
    if (!room) return End::Finished;
    const la_ssize_t n = archive_read_data(a, room, kChunk);
    if (n <= 0) {
      result = n == 0 ? ARCHIVE_OK : static_cast<int>(n);
      return End::Finished;
    }
    unpacked_ += static_cast<uint64_t>(n);
    if (!bytes.Add(static_cast<size_t>(n))) return End::Finished;
    if (!CrossedLimit().empty()) return OutOfLimits(archiveName);
    if (pacer_.Checkpoint()) return End::Stopped;
  }
}

ArchiveWalk::End ArchiveWalk::TellExamined(const MemberBytes& bytes) {
  for (size_t done = 0; done < bytes.size(); done += kExaminedPart) {
    findings_.ExaminedPart(bytes.data() + done, std::min(kExaminedPart, bytes.size() - done));
    if (pacer_.Checkpoint()) return End::Stopped;
  }
  findings_.ExaminedEnd();
  return End::Finished;
}

ArchiveWalk::End ArchiveWalk::Drain(archive* a, const std::string& archiveName) {
  if (!scratch_) scratch_ = std::make_unique<uint8_t[]>(kChunk);
  for (;;) {
    const la_ssize_t n = archive_read_data(a, scratch_.get(), kChunk);
    if (n <= 0) return End::Finished;
    unpacked_ += static_cast<uint64_t>(n);
    if (!CrossedLimit().empty()) return OutOfLimits(archiveName);
    if (pacer_.Checkpoint()) return End::Stopped;
  }
}

std::string ArchiveWalk::CrossedLimit() const {
  const std::string lead = "Archive not fully examined: ";
  if (unpacked_ > limits_.maxUnpackedBytes)
    return lead + "more than " + std::to_string(limits_.maxUnpackedBytes >> 20) +
           " MB unpacked (max_unpacked_mb)";
  if (unpacked_ > ArchiveLimits::kRatioFloor &&
      static_cast<unsigned __int128>(unpacked_) >
          static_cast<unsigned __int128>(limits_.maxRatio) * packed_)
    return lead + "unpacks to more than " + std::to_string(limits_.maxRatio) +
           " times its size (max_ratio)";
  if (members_ > limits_.maxMembers)
    return lead + "more than " + std::to_string(limits_.maxMembers) + " members (max_members)";
  if (std::chrono::steady_clock::now() > deadline_)
    return lead + "took more than " + std::to_string(limits_.maxTime.count()) +
           " seconds (max_seconds)";
  return {};
}

ArchiveWalk::End ArchiveWalk::OutOfLimits(std::string_view archiveName) {
  findings_.Note(archiveName, CrossedLimit());
  return End::OutOfLimits;
}

}  // namespace morvex

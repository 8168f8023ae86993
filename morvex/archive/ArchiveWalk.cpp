#include "morvex/archive/ArchiveWalk.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <cstring>

#include "morvex/Matcher.h"
#include "morvex/Pacer.h"
#include "morvex/archive/ArchiveFindings.h"
#include "morvex/archive/ArchiveFormats.h"

namespace morvex {

// One member's bytes. Grows as data arrives, never from what a header claims; every byte in
// it was counted against the unpacked limit, so all live buffers together stay within it.
class MemberBuffer {
 public:
  MemberBuffer() = default;
  ~MemberBuffer() { std::free(data_); }
  MemberBuffer(const MemberBuffer&) = delete;
  MemberBuffer& operator=(const MemberBuffer&) = delete;

  bool MakeRoom(size_t bytes) {
    if (capacity_ - size_ >= bytes) return true;
    const size_t wanted = std::max(size_ + bytes, capacity_ * 2);
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, wanted));
    if (!grown) return false;
    data_ = grown;
    capacity_ = wanted;
    return true;
  }
  uint8_t* end() { return data_ + size_; }
  void Grow(size_t bytes) { size_ += bytes; }
  void Clear() { size_ = 0; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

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

}  // namespace

ArchiveWalk::ArchiveWalk(const ArchiveFormats& formats, const ArchiveLimits& limits,
                         Matcher& matcher, Pacer& pacer, ArchiveFindings& findings)
    : formats_(formats), limits_(limits), matcher_(matcher), pacer_(pacer), findings_(findings) {}

WalkSummary ArchiveWalk::Walk(std::string_view name, const uint8_t* data, size_t size) {
  summary_ = {};
  packed_ = std::max<size_t>(size, 1);
  unpacked_ = 0;
  members_ = 0;
  tooDeep_ = 0;
  deadline_ = std::chrono::steady_clock::now() + limits_.maxTime;
  if (!formats_.LooksLikeArchive(data, size)) return summary_;
  const End end = WalkLevel(std::string(name), data, size, 1);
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
  MemberBuffer buffer;
  int result = ARCHIVE_OK;
  const End unpacked = Unpack(a, archiveName, buffer, result);
  if (unpacked != End::Finished) return unpacked;
  // Some formats tell of encryption only when the data is asked for.
  if (result != ARCHIVE_OK && buffer.size() == 0 && archive_entry_is_encrypted(entry)) {
    findings_.Note(member, "Encrypted, not examined");
    return End::Finished;
  }
  if (result != ARCHIVE_OK)
    findings_.Note(member, "Damaged, not fully examined: " + ArchiveError(a));
  // What could be unpacked is examined all the same.
  if (pacer_.BeforeLongStep()) return End::Stopped;
  // The member's own name for the rules' variables; the archive's owner owns it too.
  ObjectVariables archiveObject = matcher_.object();
  matcher_.SetObject(ObjectVariables::ForPath(member, archiveObject.owner));
  const Matcher::Verdict verdict = matcher_.Match(buffer.data(), buffer.size());
  matcher_.SetObject(std::move(archiveObject));
  if (pacer_.StopRequested()) return End::Stopped;
  ++summary_.examined;
  findings_.Examined(buffer.data(), buffer.size());
  if (verdict.failed) {
    findings_.Note(member, "The engine could not finish examining this object");
  } else if (verdict.rule != Matcher::kNoRule) {
    ++summary_.flagged;
    findings_.Flagged(member, verdict.rule);
  }

  if (formats_.LooksLikeArchive(buffer.data(), buffer.size())) {
    if (depth >= limits_.maxDepth) {
      ++tooDeep_;
    } else {
      const End inner = WalkLevel(member, buffer.data(), buffer.size(), depth + 1);
      if (inner == End::OutOfLimits || inner == End::Stopped) return inner;
    }
  }
  // libarchive may still find the next member after a fatal data error (zip reads each
  // member from its central directory); the next header tells.
  return result == ARCHIVE_OK ? End::Finished : End::Damaged;
}

ArchiveWalk::End ArchiveWalk::Unpack(archive* a, const std::string& archiveName,
                                     MemberBuffer& buffer, int& result) {
  for (;;) {
    if (!buffer.MakeRoom(kChunk)) {
      findings_.Note(archiveName, "Archive not fully examined: not enough memory to unpack");
      return End::OutOfLimits;
    }
    const la_ssize_t n = archive_read_data(a, buffer.end(), kChunk);
    if (n <= 0) {
      result = n == 0 ? ARCHIVE_OK : static_cast<int>(n);
      return End::Finished;
    }
    buffer.Grow(static_cast<size_t>(n));
    unpacked_ += static_cast<uint64_t>(n);
    if (!CrossedLimit().empty()) return OutOfLimits(archiveName);
    if (pacer_.Checkpoint()) return End::Stopped;
  }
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

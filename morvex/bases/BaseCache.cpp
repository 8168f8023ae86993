#include "morvex/bases/BaseCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yara.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/posix/Descriptor.h"
#include "platform/posix/FileIo.h"

namespace morvex {
namespace {

constexpr std::string_view kBlobsMagic = "MVXBLOB1";
constexpr size_t kMaxSidecarBytes = 4096;
// Temporary files are named <final name> + this + six random characters.
constexpr std::string_view kTemporaryMark = ".new-";

// The part of the sidecar that says what the cache was made from and by what.
std::string Identity(const Sha256::Digest& sources) {
  return "morvex-base-cache 1\n"
         "sources-sha256 " + Sha256::Hex(sources) + "\n"
         "libyara " YR_VERSION "\n";
}

// The cache file as pieces in order: the blobs' bytes are written where they are, not copied
// into one string first (tens of megabytes for a large base).
class CacheBytes {
 public:
  explicit CacheBytes(const BaseCache::Blobs& blobs) {
    Put(kBlobsMagic);
    PutNumber(blobs.size());
    for (const auto& [name, bytes] : blobs) {
      PutNumber(name.size());
      Put(name);
      PutNumber(bytes.size());
      Put(bytes);
    }
  }
  const std::vector<std::string_view>& pieces() const { return pieces_; }
  size_t size() const { return size_; }

 private:
  void Put(std::string_view bytes) {
    pieces_.push_back(bytes);
    size_ += bytes.size();
  }
  void PutNumber(uint64_t value) {
    std::string& bytes = numbers_.emplace_back(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
    Put(bytes);
  }

  std::deque<std::string> numbers_;  // stable addresses for the views
  std::vector<std::string_view> pieces_;
  size_t size_ = 0;
};

std::string Sidecar(const Sha256::Digest& sources, const CacheBytes& cache) {
  Sha256 sha;
  for (std::string_view piece : cache.pieces()) sha.Update(piece);
  return Identity(sources) + "cache-bytes " + std::to_string(cache.size()) + "\n" +
         "cache-sha256 " + Sha256::Hex(sha.Finish()) + "\n";
}

// A regular file of exactly `size` bytes (at most `size` when `exact` is false), read whole into
// memory that is not zeroed first. nullopt otherwise.
struct FileBytes {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};
std::optional<FileBytes> ReadRegularFile(const std::string& path, size_t size, bool exact) {
  // O_NONBLOCK: a FIFO put in place of the file must not hang the start.
  posix::Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > size || (exact && static_cast<uint64_t>(st.st_size) != size))
    return std::nullopt;
  FileBytes file{std::unique_ptr<char[]>(new char[std::max<size_t>(static_cast<size_t>(st.st_size), 1)]),
                 static_cast<size_t>(st.st_size)};
  size_t done = 0;
  while (done < file.size) {
    const ssize_t n = posix::RetryOnInterrupt(
        [&] { return read(fd.get(), file.bytes.get() + done, file.size - done); });
    if (n <= 0) return std::nullopt;  // shorter than it said: being replaced in place
    done += static_cast<size_t>(n);
  }
  return file;
}

// Writes a temporary file in the folder and renames it over the name, so that a reader
// sees the old file or the new one, never part of one.
bool ReplaceFile(const std::string& folder, const char* name, const std::vector<std::string_view>& pieces) {
  const std::string target = folder + "/" + name;
  std::string temporary = target + std::string(kTemporaryMark) + "XXXXXX";
  posix::Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  bool written = true;
  for (std::string_view piece : pieces) written = written && posix::WriteAll(fd.get(), piece);
  // mkstemp makes it private; the cache is as readable as the bases it is made from.
  written = written && fchmod(fd.get(), 0644) == 0 && fd.Close() &&
            rename(temporary.c_str(), target.c_str()) == 0;
  if (!written) unlink(temporary.c_str());
  return written;
}

// Temporary files left by a writer that died; called with the folder locked, when no other
// writer can be at work.
void RemoveLeftovers(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    for (const std::string_view final : {BaseCache::kCacheName, BaseCache::kSidecarName}) {
      if (name.size() == final.size() + kTemporaryMark.size() + 6 && name.starts_with(final) &&
          name.substr(final.size()).starts_with(kTemporaryMark))
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

std::optional<BaseCache::BlobViews> Parse(std::string_view in) {
  if (!in.starts_with(kBlobsMagic)) return std::nullopt;
  in.remove_prefix(kBlobsMagic.size());
  auto take = [&in](uint64_t& value) {
    if (in.size() < 8) return false;
    value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t{static_cast<uint8_t>(in[i])} << (8 * i);
    in.remove_prefix(8);
    return true;
  };
  auto takeBytes = [&in, &take](std::string_view& bytes) {
    uint64_t size = 0;
    if (!take(size) || size > in.size()) return false;
    bytes = in.substr(0, size);
    in.remove_prefix(size);
    return true;
  };
  uint64_t count = 0;
  if (!take(count)) return std::nullopt;
  BaseCache::BlobViews blobs;
  for (uint64_t i = 0; i < count; ++i) {
    std::string_view name, bytes;
    if (!takeBytes(name) || !takeBytes(bytes) || !blobs.emplace(std::string(name), bytes).second)
      return std::nullopt;
  }
  if (!in.empty()) return std::nullopt;
  return blobs;
}

std::optional<uint64_t> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// The value of "key value\n" at the front of text, which moves past it.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view key) {
  const size_t end = text.find('\n');
  if (end == text.npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ')
    return std::nullopt;
  text.remove_prefix(end + 1);
  return line.substr(key.size() + 1);
}

}  // namespace

BaseCache::Blobs BaseCache::Contents::Copy() const {
  Blobs copy;
  for (const auto& [name, bytes] : blobs_) copy.emplace(name, std::string(bytes));
  return copy;
}

std::optional<BaseCache::Contents> BaseCache::Load(const std::string& folder,
                                                   const Sha256::Digest& sources) {
  const std::optional<FileBytes> sidecarFile =
      ReadRegularFile(folder + "/" + kSidecarName, kMaxSidecarBytes, false);
  if (!sidecarFile) return std::nullopt;
  const std::string_view sidecar(sidecarFile->bytes.get(), sidecarFile->size);
  if (!sidecar.starts_with(Identity(sources))) return std::nullopt;
  std::string_view rest(sidecar);
  rest.remove_prefix(Identity(sources).size());
  const auto sizeText = TakeLine(rest, "cache-bytes");
  const auto digestText = TakeLine(rest, "cache-sha256");
  if (!sizeText || !digestText || !rest.empty()) return std::nullopt;
  const std::optional<uint64_t> size = ParseCount(*sizeText);
  const std::optional<Sha256::Digest> digest = Sha256::FromHex(*digestText);
  if (!size || *size > kMaxCacheBytes || !digest) return std::nullopt;

  std::optional<FileBytes> cache = ReadRegularFile(folder + "/" + kCacheName, *size, true);
  if (!cache) return std::nullopt;
  const std::string_view bytes(cache->bytes.get(), cache->size);
  // Nothing of the cache is looked at before its digest agrees with the sidecar.
  if (Sha256::Of(bytes) != *digest) return std::nullopt;
  std::optional<BlobViews> blobs = Parse(bytes);
  if (!blobs) return std::nullopt;
  return Contents(std::move(cache->bytes), std::move(*blobs));
}

bool BaseCache::Store(const std::string& folder, const Sha256::Digest& sources,
                      const Blobs& blobs) {
  const CacheBytes cache(blobs);
  if (cache.size() > kMaxCacheBytes) return false;
  const std::string sidecar = Sidecar(sources, cache);

  // One writer at a time, so that the pair left behind comes from one writer. A process that
  // finds the folder locked leaves the cache to the one writing it instead of waiting.
  posix::Descriptor lock(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (lock.get() < 0 || flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
  RemoveLeftovers(folder);
  // Each file is replaced whole. A reader that meets the new cache with the old sidecar, or
  // a writer that died between the two, leaves a pair whose digests disagree: it is rebuilt,
  // never trusted. The sidecar goes last: it is what vouches for the cache.
  return ReplaceFile(folder, kCacheName, cache.pieces()) && ReplaceFile(folder, kSidecarName, {sidecar});
}

}  // namespace morvex

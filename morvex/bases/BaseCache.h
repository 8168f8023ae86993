#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "morvex/bases/Sha256.h"

namespace morvex {

// Named byte blobs kept in the bases folder beside the sources they were made from. The cache
// file holds the blobs; its sidecar holds the cache file's size and SHA-256, the digest of the
// sources and the libyara version. A cache is given out only when all of them agree, so a
// damaged, half-written or foreign cache is never handed to a loader.
class BaseCache {
 public:
  using Blobs = std::map<std::string, std::string>;
  // Blobs as views into the bytes of a cache that was read.
  using BlobViews = std::map<std::string, std::string_view>;

  // A cache read and verified: its bytes, read once and never copied, and its blobs in them.
  class Contents {
   public:
    Contents(std::unique_ptr<char[]> bytes, BlobViews blobs)
        : bytes_(std::move(bytes)), blobs_(std::move(blobs)) {}
    const BlobViews& blobs() const { return blobs_; }
    // The blobs as copies, for whoever compares them.
    Blobs Copy() const;

   private:
    std::unique_ptr<char[]> bytes_;
    BlobViews blobs_;
  };

  static constexpr const char* kCacheName = "compiled.cache";
  static constexpr const char* kSidecarName = "compiled.cache.sum";
  static constexpr size_t kMaxCacheBytes = size_t{1} << 30;

  // The blobs stored for these sources, or nullopt when there is no cache that verifies.
  static std::optional<Contents> Load(const std::string& folder, const Sha256::Digest& sources);
  // Replaces the cache; false when it could not be written (a read-only folder, another
  // process writing it right now), in which case whatever was there before stays.
  static bool Store(const std::string& folder, const Sha256::Digest& sources, const Blobs& blobs);
};

}  // namespace morvex

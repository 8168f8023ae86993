#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvex/bases/BaseCache.h"
#include "morvex/bases/BaseText.h"
#include "morvex/bases/CompiledBase.h"
#include "morvex/bases/Sha256.h"

namespace morvex {

// The compiled form of the bases — the rule groups and the first pass — kept in the base cache so that a start with unchanged bases loads it
// instead of compiling.
class CachedBases {
 public:
  // Bump whenever what the blobs hold or how they are made changes: older caches are then
  // rebuilt instead of being read with the new meaning.
  // 3: rules compiled with the external variables defined, and the files left out named.
  // 4: a first-pass rule has clauses, each satisfied by some of its literals; a literal may be
  //    a regular expression's pattern.
  // 5: the rules in groups compiled on their own, instead of the full rules and a set that
  //    runs where the first pass finds nothing.
  // 6: rules decided without libyara (their programs, string forms and database, in a
  //    fallback group for libyara too) and the gates of the others.
  static constexpr int kFormatVersion = 6;

  // The cached base when the cache verifies for these bases; otherwise the bases compiled
  // and, where the folder can be written, cached for the next start.
  static CompiledBase Load(const std::string& folder, const std::vector<BaseText>& bases);
  // Load of the folder's bases, through the compiled cache in the folder.
  static CompiledBase LoadFolder(const std::string& folder);

  // Every base's name and bytes in load order, and the format version.
  static Sha256::Digest SourcesDigest(const std::vector<BaseText>& bases);
  // nullopt for a base that holds nothing worth caching.
  static std::optional<BaseCache::Blobs> ToBlobs(const CompiledBase& base);
  static std::optional<CompiledBase> FromBlobs(const BaseCache::BlobViews& blobs);
};

}  // namespace morvex

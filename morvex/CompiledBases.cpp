#include "morvex/CompiledBases.h"

#include <yara.h>

#include <charconv>
#include <exception>

#include "morvex/RulesBytes.h"

namespace morvex {
namespace {

constexpr const char* kYaraRules = "yara-rules";
constexpr const char* kFilesLoaded = "files-loaded";

void PutCount(Sha256& sha, uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xff);
  sha.Update(std::string_view(bytes, sizeof bytes));
}

}  // namespace

// The cache only saves time: running out of memory while reading or writing it costs the
// time, never the rules.
RuleSet CompiledBases::Load(const std::string& folder, const std::vector<BaseText>& bases) {
  std::optional<Sha256::Digest> sources;
  try {
    sources = SourcesDigest(bases);
    if (std::optional<BaseCache::Blobs> blobs = BaseCache::Load(folder, *sources)) {
      if (std::optional<RuleSet> rules = FromBlobs(*blobs)) return std::move(*rules);
    }
  } catch (const std::exception&) {
  }
  RuleSet rules = BaseLoader::Load(bases);
  try {
    // Not being able to write it (a read-only program folder) costs the next start the same.
    std::optional<BaseCache::Blobs> blobs = sources ? ToBlobs(rules) : std::nullopt;
    if (blobs) BaseCache::Store(folder, *sources, *blobs);
  } catch (const std::exception&) {
  }
  return rules;
}

Sha256::Digest CompiledBases::SourcesDigest(const std::vector<BaseText>& bases) {
  Sha256 sha;
  // Lengths go first, so that no two different lists give the same stream.
  PutCount(sha, kFormatVersion);
  PutCount(sha, bases.size());
  for (const BaseText& base : bases) {
    PutCount(sha, base.name.size());
    sha.Update(base.name);
    PutCount(sha, base.text.size());
    sha.Update(base.text);
  }
  return sha.Finish();
}

std::optional<BaseCache::Blobs> CompiledBases::ToBlobs(const RuleSet& rules) {
  if (!rules.rules()) return std::nullopt;
  std::optional<std::string> bytes = RulesBytes::Save(rules.rules());
  if (!bytes) return std::nullopt;
  BaseCache::Blobs blobs;
  blobs[kYaraRules] = std::move(*bytes);
  blobs[kFilesLoaded] = std::to_string(rules.filesLoaded());
  return blobs;
}

std::optional<RuleSet> CompiledBases::FromBlobs(const BaseCache::Blobs& blobs) {
  const auto yaraRules = blobs.find(kYaraRules);
  const auto filesLoaded = blobs.find(kFilesLoaded);
  if (yaraRules == blobs.end() || filesLoaded == blobs.end()) return std::nullopt;
  int files = 0;
  const std::string& text = filesLoaded->second;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), files);
  if (error != std::errc() || end != text.data() + text.size() || files < 0) return std::nullopt;
  YR_RULES* rules = RulesBytes::Load(yaraRules->second);
  if (!rules) return std::nullopt;
  return BaseLoader::FromRules(rules, files);
}

}  // namespace morvex

// vyr-bench-gen DATA_DIR
// Writes the benchmark data: DATA_DIR/rules.yar (the generated signature base), DATA_DIR/rules.ndb
// (the same strings as ClamAV body signatures, for clamscan), DATA_DIR/corpus/
// (the files to scan, some of them infected, some holding strings of rules whose condition they
// do not meet), DATA_DIR/samples/ (single files for the micro-benchmarks) and DATA_DIR/manifest,
// written last. Data already made by this same generator version is kept as it is.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Content.h"
#include "Random.h"
#include "RuleGenerator.h"

namespace fs = std::filesystem;
using namespace vyrbench;

namespace {

constexpr uint64_t kSeed = 0x5659522D42454E43ull;
constexpr int kRuleCount = 1200;
constexpr int kSmallFiles = 2300;   // 256 B .. 64 KiB
constexpr int kMediumFiles = 200;   // 64 KiB .. 2 MiB
constexpr uint64_t kLargeFiles[] = {3, 6, 10, 16, 24, 40};  // MiB
constexpr unsigned kInfectedPercent = 9;
constexpr unsigned kDecoyPercent = 3;
constexpr uint64_t kMinInfectedSize = 4096;
constexpr size_t kHeaderBytes = 0x100;  // plants stay clear of the program header
// Bump when anything above or in the generators changes what is written.
const std::string kVersion = "vyr-bench-data 2";

std::string versionLine() {
  std::ostringstream s;
  s << "version=" << kVersion << " seed=" << kSeed << " rules=" << kRuleCount
    << " small=" << kSmallFiles << " medium=" << kMediumFiles << " large=" << std::size(kLargeFiles);
  return s.str();
}

uint64_t logUniform(Random& rng, double lo, double hi) {
  const double u = static_cast<double>(rng.next() >> 11) / 9007199254740992.0;
  return static_cast<uint64_t>(std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo))));
}

ContentKind pickKind(Random& rng) {
  const auto roll = rng.below(100);
  if (roll < 35) return ContentKind::Binary;
  if (roll < 65) return ContentKind::Text;
  if (roll < 80) return ContentKind::Zero;
  return ContentKind::Random;
}

bool startsWithMz(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 'M' && b[1] == 'Z'; }

// Plants of a rule that do not satisfy its condition in this file; nothing when the rule has none.
std::optional<std::vector<Plant>> decoyPlantsFor(const Rule& rule, uint64_t size, bool mz, Random& rng) {
  const size_t n = rule.strings.size();
  auto one = [&](size_t i) { return std::vector<Plant>{Plant{rule.strings[i].sample, false}}; };
  switch (rule.condition) {
    case Condition::AnyOf: return std::nullopt;
    case Condition::TwoOf:
    case Condition::CountTwo: return one(0);  // one string; s0 once
    case Condition::AtZero: {                 // s0 away from offset 0
      std::vector<Plant> p = one(0);
      if (n > 1) p.push_back(Plant{rule.strings[1 + rng.below(n - 1)].sample, false});
      return p;
    }
    case Condition::AllOf: {
      if (n < 2) return std::nullopt;
      std::vector<Plant> p;
      for (size_t i = 0; i + 1 < n; ++i) p.push_back(Plant{rule.strings[i].sample, false});
      return p;
    }
    case Condition::AndOr:
      return std::vector<Plant>{Plant{rule.strings[1].sample, false}, Plant{rule.strings[2].sample, false}};
    case Condition::SmallFile:
      if (size < RuleGenerator::kSmallFileLimit) return std::nullopt;
      return one(rng.below(n));
    case Condition::LargeFile:
      if (size > RuleGenerator::kLargeFileLimit) return std::nullopt;
      return one(rng.below(n));
    case Condition::MzHeader:
      if (mz) return std::nullopt;
      return one(rng.below(n));
  }
  return std::nullopt;
}

// Writes the plants into the buffer: those bound to offset 0 there, the others one in each equal
// segment of the rest. In files of 2 MiB and more, the first one straddles a 1 MiB boundary, where
// a reader's buffers meet. False when they do not fit.
bool place(std::vector<uint8_t>& buffer, const std::vector<Plant>& plants, Random& rng) {
  size_t start = kHeaderBytes, longest = 0, loose = 0;
  for (const auto& p : plants) {
    if (p.atZero) start = std::max(start, p.bytes.size());
    else ++loose, longest = std::max(longest, p.bytes.size());
  }
  if (buffer.size() < start + loose * longest * 2 + 1) return false;
  for (const auto& p : plants)
    if (p.atZero) std::memcpy(buffer.data(), p.bytes.data(), p.bytes.size());
  if (loose == 0) return true;
  const size_t segment = (buffer.size() - start) / loose;
  size_t i = 0;
  for (const auto& p : plants) {
    if (p.atZero) continue;
    const size_t segStart = start + i * segment;
    size_t offset = segStart + rng.below(segment - p.bytes.size() + 1);
    constexpr size_t MiB = 1 << 20;
    if (i == 0 && buffer.size() >= 2 * MiB && segment > MiB + 2 * p.bytes.size()) {
      const size_t boundary = (segStart / MiB + 1) * MiB;
      offset = boundary - p.bytes.size() / 2;
    }
    std::memcpy(buffer.data() + offset, p.bytes.data(), p.bytes.size());
    ++i;
  }
  return true;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& buffer) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

fs::path corpusPath(const fs::path& corpus, int index, ContentKind kind) {
  char name[64];
  std::snprintf(name, sizeof name, "f%05d%s", index, extensionFor(kind));
  fs::path dir = corpus / ("d" + std::to_string(index % 10));
  if (index % 7 != 0) dir /= "e" + std::to_string((index / 10) % 10);
  return dir / name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DATA_DIR\n";
    return 2;
  }
  const fs::path dataDir = argv[1];
  const fs::path manifestPath = dataDir / "manifest";
  {
    std::ifstream manifest(manifestPath);
    std::string first;
    if (manifest && std::getline(manifest, first) && first == versionLine() &&
        fs::is_regular_file(dataDir / "rules.yar") && fs::is_regular_file(dataDir / "rules.ndb") &&
        fs::is_directory(dataDir / "corpus") &&
        fs::is_directory(dataDir / "samples")) {
      std::cout << "Benchmark data in " << dataDir.string() << " is current; kept.\n";
      return 0;
    }
  }
  try {
    fs::remove(manifestPath);
    fs::remove_all(dataDir / "corpus");
    fs::remove_all(dataDir / "samples");
    fs::create_directories(dataDir);
    std::cout << "Generating benchmark data in " << dataDir.string() << " ...\n" << std::flush;

    Random rng(kSeed);
    RuleGenerator generator(rng);
    const std::vector<Rule> rules = generator.generate(kRuleCount);
    size_t stringCount = 0;
    {
      std::ofstream out(dataDir / "rules.yar", std::ios::trunc);
      out << "// Generated benchmark base: " << rules.size() << " rules.\n\n";
      for (const auto& rule : rules) {
        out << RuleGenerator::render(rule);
        stringCount += rule.strings.size();
      }
      if (!out) throw std::runtime_error("cannot write rules.yar");
    }
    {
      // ClamAV's body signatures ("Name:0:*:HEX", any file type, anywhere) have no conditions:
      // each string becomes a signature of its own, as the bytes that the generator plants for
      // it. So clamscan finds every planted file and also the files with decoy strings.
      std::ofstream out(dataDir / "rules.ndb", std::ios::trunc);
      for (const auto& rule : rules)
        for (size_t i = 0; i < rule.strings.size(); ++i)
          out << rule.identifier << ".s" << i << ":0:*:" << hexOf(rule.strings[i].sample) << "\n";
      if (!out) throw std::runtime_error("cannot write rules.ndb");
    }

    std::vector<uint64_t> sizes;
    std::vector<ContentKind> kinds;
    for (int i = 0; i < kSmallFiles; ++i) sizes.push_back(logUniform(rng, 256, 65536)), kinds.push_back(pickKind(rng));
    for (int i = 0; i < kMediumFiles; ++i) sizes.push_back(logUniform(rng, 65536, 2 << 20)), kinds.push_back(pickKind(rng));
    const ContentKind largeKinds[] = {ContentKind::Mixed, ContentKind::Random, ContentKind::Text,
                                      ContentKind::Binary, ContentKind::Zero, ContentKind::Mixed};
    for (size_t i = 0; i < std::size(kLargeFiles); ++i) sizes.push_back(kLargeFiles[i] << 20), kinds.push_back(largeKinds[i]);
    // Spread sizes over the tree so that large files are not all in one folder.
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);

    const fs::path corpus = dataDir / "corpus";
    uint64_t totalBytes = 0, planted = 0, decoys = 0;
    std::vector<uint8_t> buffer;
    for (size_t n = 0; n < order.size(); ++n) {
      const size_t which = order[n];
      buffer.assign(sizes[which], 0);
      fillContent(kinds[which], rng, buffer);
      const bool mz = startsWithMz(buffer);
      const auto roll = rng.below(100);
      if (buffer.size() >= kMinInfectedSize && roll < kInfectedPercent) {
        for (int attempt = 0; attempt < 20; ++attempt) {
          const Rule& rule = rules[rng.below(rules.size())];
          if (!RuleGenerator::fits(rule, buffer.size(), mz)) continue;
          if (place(buffer, RuleGenerator::plantsFor(rule, rng), rng)) ++planted;
          break;
        }
      } else if (buffer.size() >= kMinInfectedSize && roll < kInfectedPercent + kDecoyPercent) {
        for (int attempt = 0; attempt < 20; ++attempt) {
          const Rule& rule = rules[rng.below(rules.size())];
          const auto plants = decoyPlantsFor(rule, buffer.size(), mz, rng);
          if (!plants) continue;
          if (place(buffer, *plants, rng)) ++decoys;
          break;
        }
      }
      writeFile(corpusPath(corpus, static_cast<int>(n), kinds[which]), buffer);
      totalBytes += buffer.size();
    }

    const fs::path samples = dataDir / "samples";
    buffer.assign(4096, 0);
    fillContent(ContentKind::Text, rng, buffer);
    writeFile(samples / "clean-4k.txt", buffer);
    buffer.assign(4096, 0);
    fillContent(ContentKind::Binary, rng, buffer);
    const auto anyRule = std::find_if(rules.begin(), rules.end(),
                                      [](const Rule& r) { return r.condition == Condition::AnyOf; });
    place(buffer, RuleGenerator::plantsFor(*anyRule, rng), rng);
    writeFile(samples / "infected-4k.exe", buffer);
    buffer.assign(1 << 20, 0);
    fillContent(ContentKind::Mixed, rng, buffer);
    writeFile(samples / "mixed-1m.dat", buffer);
    buffer.assign(64 << 20, 0);
    fillContent(ContentKind::Mixed, rng, buffer);
    writeFile(samples / "mixed-64m.dat", buffer);
    {
      // A large object for how long one call holds its caller: sparse, so it costs no disk.
      std::ofstream large(samples / "sparse-1g.dat", std::ios::binary | std::ios::trunc);
      if (!large) throw std::runtime_error("cannot write sparse-1g.dat");
    }
    fs::resize_file(samples / "sparse-1g.dat", std::uintmax_t{1} << 30);

    std::ofstream manifest(manifestPath, std::ios::trunc);
    manifest << versionLine() << "\nrules=" << rules.size() << "\nstrings=" << stringCount
             << "\nfiles=" << sizes.size() << "\nbytes=" << totalBytes << "\nplanted=" << planted
             << "\ndecoys=" << decoys << "\n";
    if (!manifest) throw std::runtime_error("cannot write the manifest");
    std::cout << "Generated " << rules.size() << " rules (" << stringCount << " strings), "
              << sizes.size() << " files, " << totalBytes << " bytes, " << planted
              << " infected, " << decoys << " with rule strings that must not match.\n";
  } catch (const std::exception& e) {
    std::cerr << "vyr-bench-gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

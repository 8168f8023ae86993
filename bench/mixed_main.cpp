// vyr-bench-mixed DATA_DIR
// Writes the mixed benchmark data: DATA_DIR/rules/ (about 5,000 rules with the mix of public
// YARA collections, in files of one family each, as collections are laid out), DATA_DIR/corpus/ (real ELF files copied from /usr/bin and /usr/lib, generated
// PE32 and PE32+ programs with import tables, and text files), DATA_DIR/expected (one line per
// planted match: path relative to the corpus, TAB, rule) and DATA_DIR/manifest, written last.
// Data already made by this same generator version is kept as it is.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MixedRules.h"
#include "MixedText.h"
#include "PeBuilder.h"
#include "Random.h"

namespace fs = std::filesystem;
using namespace vyrbench;

namespace {

constexpr uint64_t kSeed = 0x5659522D4D495844ull;
constexpr int kPeFiles = 450;
constexpr int kTextFiles = 700;
constexpr size_t kElfFiles = 220;
constexpr uint64_t kElfMin = 16 * 1024, kElfMax = 1536 * 1024;
constexpr unsigned kPlantedPercent = 12;
const char* const kElfRoots[] = {"/usr/bin", "/usr/lib"};
// Bump when anything above or in the generators changes what is written.
const std::string kVersion = "vyr-bench-mixed 2";

// The first line of the manifest, and the one compared against an existing one. It holds the count
// of ELF candidates found on this machine, so the data is made again when the files under the
// roots change in number.
std::string VersionLine(size_t elfCandidates) {
  std::ostringstream s;
  s << "version=" << kVersion << " seed=" << kSeed << " pe=" << kPeFiles << " text=" << kTextFiles
    << " elf=" << kElfFiles << " elf_candidates=" << elfCandidates;
  return s.str();
}

// Draws a size whose logarithm is uniform between lo and hi, so small and large sizes are equally
// likely per factor of size. next() >> 11 keeps 53 bits, and dividing by 2^53 gives u in [0, 1).
// For example, lo = 1024, hi = 196608 and u = 0.5 give about sqrt(1024 * 196608) ≈ 14189 bytes,
// truncated to an integer.
uint64_t LogUniform(Random& rng, double lo, double hi) {
  const double u = static_cast<double>(rng.next() >> 11) / 9007199254740992.0;
  return static_cast<uint64_t>(std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo))));
}

// Every regular ELF file under the roots within the size bounds, sorted: the selection takes
// evenly spaced ones, so it stays the same on a machine whose files stay the same.
std::vector<fs::path> ElfCandidates() {
  std::vector<fs::path> found;
  for (const char* root : kElfRoots) {
    std::error_code ec;
    // Folders that cannot be read are skipped rather than failing the walk. An error from the
    // iterator ends the walk of that root.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      // symlink_status does not follow links, so symbolic links are never taken as candidates and
      // no file is counted twice through a link.
      const fs::file_status st = it->symlink_status(ec);
      if (ec || !fs::is_regular_file(st)) continue;
      const uint64_t size = it->file_size(ec);
      if (ec || size < kElfMin || size > kElfMax) continue;
      std::ifstream in(it->path(), std::ios::binary);
      char magic[4] = {};
      // The literal is split in two so that the hex escape stops after 7f and does not swallow the
      // E.
      if (in.read(magic, 4) && std::memcmp(magic, "\x7f" "ELF", 4) == 0) found.push_back(it->path());
    }
  }
  // Sorted so that the evenly spaced picks in main do not depend on the order in which the
  // directory is walked.
  std::sort(found.begin(), found.end());
  return found;
}

// A value of -1 means the field was not read. A recipe that asks for a type or machine therefore
// never fits such a file.
struct ElfHeader {
  int type = -1, machine = -1, sections = -1;
};

ElfHeader ReadElfHeader(const std::vector<uint8_t>& b) {
  ElfHeader h;
  // Byte 5 is the ELF data encoding, where 1 means little-endian. Byte 4 is the class, where 2
  // means 64-bit, and there the section count sits at 60 instead of 48. The type is at 16 and the
  // machine at 18 in both classes. Requiring 64 bytes covers the longer header.
  if (b.size() < 64 || b[5] != 1) return h;  // little-endian only
  auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
  h.type = u16(16);
  h.machine = u16(18);
  h.sections = u16(b[4] == 2 ? 60 : 48);
  return h;
}

enum class FileKind { Text, Pe, Elf };

// The plan for one corpus file, made before any bytes exist. For ELF files, size starts as the
// file size on disk and is replaced by the count of bytes actually read.
struct FileSlot {
  FileKind kind = FileKind::Text;
  uint64_t size = 0;
  TextKind text = TextKind::Source;
  fs::path source;  // an ELF file's original
  ElfHeader elf;
};

bool Fits(const Recipe& r, const FileSlot& slot) {
  if (slot.size < r.minSize || slot.size > r.maxSize) return false;
  switch (r.carrier) {
    case Carrier::Any: break;
    case Carrier::Text: if (slot.kind != FileKind::Text) return false; break;
    case Carrier::Pe: if (slot.kind != FileKind::Pe) return false; break;
    case Carrier::Elf: if (slot.kind != FileKind::Elf) return false; break;
  }
  // Plants bound to a fixed offset are accepted only in text files, so PE and ELF files only take
  // loose plants.
  for (const MixedPlant& p : r.plants)
    if (p.offset >= 0 && slot.kind != FileKind::Text) return false;
  if (slot.kind == FileKind::Elf) {
    // A recipe value of -1 leaves that field unchecked. The section test is strict: with
    // moreSectionsThan = 5, a file needs at least 6 sections.
    if (r.elf.type >= 0 && slot.elf.type != r.elf.type) return false;
    if (r.elf.machine >= 0 && slot.elf.machine != r.elf.machine) return false;
    if (r.elf.moreSectionsThan >= 0 && slot.elf.sections <= r.elf.moreSectionsThan) return false;
  }
  return true;
}

// Writes the plants: those with an offset there, the others one in each equal segment of
// [lo, hi). False when they do not fit.
bool Place(std::vector<uint8_t>& buffer, size_t lo, size_t hi, const std::vector<MixedPlant>& plants,
           Random& rng) {
  size_t loose = 0, longest = 0;
  for (const MixedPlant& p : plants) {
    if (p.offset >= 0) {
      // Every check runs before any byte is written, so a false result leaves the buffer
      // unchanged.
      if (static_cast<size_t>(p.offset) + p.bytes.size() > buffer.size()) return false;
      continue;
    }
    ++loose, longest = std::max(longest, p.bytes.size());
  }
  // Testing hi <= lo first keeps hi - lo from wrapping around as unsigned. Each loose plant needs
  // twice the longest plant's length, plus one byte: two 16-byte plants need a span of at least 65
  // bytes.
  if (loose && (hi <= lo || hi - lo < loose * longest * 2 + 1)) return false;
  for (const MixedPlant& p : plants)
    if (p.offset >= 0) std::memcpy(&buffer[static_cast<size_t>(p.offset)], p.bytes.data(), p.bytes.size());
  if (!loose) return true;
  const size_t segment = (hi - lo) / loose;
  size_t i = 0;
  for (const MixedPlant& p : plants) {
    if (p.offset >= 0) continue;
    // For example, lo = 1024, hi = 9216 and two loose plants give a segment of 4096. The second
    // plant then starts anywhere from 5120 to 5120 + 4096 - its length, so it never crosses into
    // the next segment.
    const size_t at = lo + i * segment + rng.below(segment - p.bytes.size() + 1);
    std::memcpy(&buffer[at], p.bytes.data(), p.bytes.size());
    ++i;
  }
  return true;
}

PeLayout BackgroundPe(const FileSlot& slot, const std::vector<ImportSet>& importSets, Random& rng) {
  PeLayout layout;
  layout.pe32Plus = rng.percent(45);
  layout.dll = rng.percent(25);
  layout.timestamp = static_cast<uint32_t>(rng.between(0x40000000u, 0x66000000u));
  layout.imports = importSets[rng.below(importSets.size())];
  layout.size = slot.size;
  const char* const names[] = {".text", ".rdata", ".data", ".rsrc", ".reloc", ".pdata", ".tls"};
  const size_t bodies = rng.between(2, 6);
  for (size_t i = 0; i < bodies; ++i) layout.sectionNames.push_back(names[i]);
  return layout;
}

void Apply(const PeNeeds& needs, PeLayout& layout) {
  if (needs.replaceImports) layout.imports = needs.imports;
  // Adds each extra import, creating the DLL entry if it is absent. A function already listed
  // under that DLL is not added twice.
  for (const auto& [dll, function] : needs.extraImports) {
    auto at = std::find_if(layout.imports.begin(), layout.imports.end(),
                           [&](const ImportedDll& d) { return d.name == dll; });
    if (at == layout.imports.end()) layout.imports.push_back({dll, {function}});
    else if (std::find(at->functions.begin(), at->functions.end(), function) == at->functions.end())
      at->functions.push_back(function);
  }
  const char* const fillers[] = {".text", ".rdata", ".data", ".rsrc", ".reloc", ".pdata", ".tls", ".crt"};
  // The names list holds one fewer entry than the section count the recipe asks for. For example,
  // sectionCount = 5 gives .text, .rdata, .data and .rsrc, and the fillers repeat after eight.
  // Without a count, the background layout's number of names is kept.
  int bodies = needs.sectionCount ? needs.sectionCount - 1 : static_cast<int>(layout.sectionNames.size());
  if (needs.minSections) bodies = std::max(bodies, needs.minSections - 1);
  layout.sectionNames.clear();
  for (int i = 0; i < bodies; ++i) layout.sectionNames.push_back(fillers[i % 8]);
  // A required section name replaces the last filler name.
  if (!needs.sectionName.empty()) layout.sectionNames.back() = needs.sectionName;
  if (needs.timestamp) layout.timestamp = needs.timestamp;
  if (needs.dll) layout.dll = true;
  if (needs.notDll) layout.dll = false;
}

// Lays the rules out as collections are: a folder of files, each a family of one kind (a
// certificate blocklist has one rule per file), each importing the modules its rules use.
// Returns the number of files.
size_t WriteRuleFiles(const fs::path& folder, const std::vector<MixedRule>& rules, Random& rng) {
  // The folder is emptied here on every run, which is why main does not remove it.
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::map<std::string, std::vector<const MixedRule*>> byCategory;
  for (const MixedRule& rule : rules) byCategory[rule.category].push_back(&rule);
  size_t files = 0;
  for (const auto& [category, members] : byCategory) {
    for (size_t at = 0; at < members.size();) {
      // Certificate rules go one per file, the Strings family 10 to 80 per file, and every other
      // family 1 to 30. These draws use the shared generator, so they fix the random sequence seen
      // by the corpus that follows.
      const size_t size = category == "Cert" ? 1 : category == "Strings" ? rng.between(10, 80) : rng.between(1, 30);
      const size_t end = std::min(members.size(), at + size);
      std::string body;
      for (size_t i = at; i < end; ++i) body += members[i]->text;
      std::string header;
      for (const char* module : {"pe", "elf", "math"})
        if (body.find(std::string(module) + ".") != std::string::npos)
          header += "import \"" + std::string(module) + "\"\n";
      char name[64];
      // The number counts files across all categories. The map walks categories in sorted order,
      // so the names are the same on every run.
      std::snprintf(name, sizeof name, "%s_%04zu.yar", category.c_str(), files);
      std::ofstream out(folder / name, std::ios::trunc);
      out << "// " << category << " family, " << end - at << " rules\n" << header << "\n" << body;
      if (!out) throw std::runtime_error(std::string("cannot write ") + name);
      ++files;
      at = end;
    }
  }
  return files;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file sets eof, which is the normal case. Only a failure before the end
  // throws.
  if (!in.eof() && !in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DATA_DIR\n";
    return 2;
  }
  const fs::path dataDir = argv[1];
  const fs::path manifestPath = dataDir / "manifest";
  try {
    // Collected before the manifest check because their number is part of the version line.
    const std::vector<fs::path> candidates = ElfCandidates();
    {
      std::ifstream manifest(manifestPath);
      std::string first;
      if (manifest && std::getline(manifest, first) && first == VersionLine(candidates.size()) &&
          fs::is_directory(dataDir / "rules") && fs::is_regular_file(dataDir / "expected") &&
          fs::is_directory(dataDir / "corpus")) {
        std::cout << "Mixed benchmark data in " << dataDir.string() << " is current; kept.\n";
        return 0;
      }
    }
    fs::remove(manifestPath);
    fs::remove_all(dataDir / "corpus");
    fs::create_directories(dataDir);
    std::cout << "Generating the mixed benchmark data in " << dataDir.string() << " ...\n" << std::flush;

    Random rng(kSeed);
    MixedRuleGenerator generator(rng);
    const std::vector<MixedRule> rules = generator.Generate();
    std::map<std::string, int> perCategory;
    for (const MixedRule& rule : rules) ++perCategory[rule.category];
    const size_t ruleFiles = WriteRuleFiles(dataDir / "rules", rules, rng);

    std::vector<FileSlot> slots;
    // Takes evenly spaced candidates. With 1000 candidates the step is 4, giving indexes 0, 4, 8
    // and so on, until 220 slots exist. With fewer than 220 candidates the step is 1 and every
    // candidate is used.
    const size_t step = std::max<size_t>(1, candidates.size() / kElfFiles);
    for (size_t i = 0; i < candidates.size() && slots.size() < kElfFiles; i += step) {
      FileSlot slot;
      slot.kind = FileKind::Elf;
      slot.source = candidates[i];
      slot.size = fs::file_size(slot.source);
      slots.push_back(slot);
    }
    for (int i = 0; i < kPeFiles; ++i) {
      FileSlot slot;
      slot.kind = FileKind::Pe;
      // Slots 0, 150 and 300 become large PE files of 2 to 4 MiB; the others range from 4 KiB to
      // 768 KiB.
      slot.size = i % 150 == 0 ? LogUniform(rng, 2 << 20, 4 << 20) : LogUniform(rng, 4096, 768 << 10);
      slots.push_back(slot);
    }
    for (int i = 0; i < kTextFiles; ++i) {
      FileSlot slot;
      slot.kind = FileKind::Text;
      slot.text = static_cast<TextKind>(rng.below(4));
      slot.size = i % 150 == 0 ? LogUniform(rng, 1 << 20, 3 << 20) : LogUniform(rng, 1024, 192 << 10);
      slots.push_back(slot);
    }

    const std::vector<ImportSet> importSets = BackgroundImportSets(rng, 60);
    const fs::path corpus = dataDir / "corpus";
    std::ofstream expected(dataDir / "expected", std::ios::trunc);
    uint64_t totalBytes = 0, planted = 0;
    std::map<std::string, int> plantedPerCategory;
    // Indexed by the FileKind order: text, PE, ELF.
    size_t counts[3] = {};
    for (size_t n = 0; n < slots.size(); ++n) {
      FileSlot& slot = slots[n];
      std::vector<uint8_t> bytes;
      std::string name;
      char number[24];
      std::snprintf(number, sizeof number, "%04zu", n);
      PeLayout layout;
      if (slot.kind == FileKind::Elf) {
        bytes = ReadFile(slot.source);
        slot.size = bytes.size();
        slot.elf = ReadElfHeader(bytes);
        name = "elf/" + std::string(number) + "-" + slot.source.filename().string();
      } else if (slot.kind == FileKind::Pe) {
        layout = BackgroundPe(slot, importSets, rng);
        name = std::string("pe/") + (n % 3 ? "apps/" : "lib/") + number + (layout.dll ? ".dll" : ".exe");
      } else {
        const std::string text = MakeText(slot.text, slot.size, rng);
        bytes.assign(text.begin(), text.end());
        name = std::string("text/") + (n % 2 ? "docs/" : "src/") + number + ExtensionFor(slot.text);
      }

      const MixedRule* chosen = nullptr;
      const Recipe* recipe = nullptr;
      // Only files planned at 4096 bytes or more can carry a match, and 12% of them try. After 40
      // failed draws the file stays without a planted match.
      if (slot.size >= 4096 && rng.below(100) < kPlantedPercent) {
        for (int attempt = 0; attempt < 40 && !recipe; ++attempt) {
          const MixedRule& rule = rules[rng.below(rules.size())];
          if (rule.recipes.empty()) continue;
          const Recipe& r = rule.recipes[rng.below(rule.recipes.size())];
          if (Fits(r, slot)) chosen = &rule, recipe = &r;
        }
      }
      // Loose plants in text files stay clear of the first 1 KiB. For ELF files the first and last
      // 4 KiB are avoided: a 16 KiB file gives [4096, 12288). Files of 8 KiB or less get hi = 0,
      // so Place refuses their loose plants.
      size_t lo = 0x400, hi = slot.size;
      if (slot.kind == FileKind::Pe) {
        if (recipe) Apply(recipe->pe, layout);
        // The builder reports the byte range that its structures leave free, and loose plants go
        // only there.
        PeFile pe = BuildPe(layout, rng);
        // A name that says what it is once built: its dll flag may have been set by the recipe.
        if (layout.dll != (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0))
          name = name.substr(0, name.size() - 4) + (layout.dll ? ".dll" : ".exe");
        bytes = std::move(pe.bytes);
        lo = pe.freeBegin, hi = pe.freeEnd;
      } else if (slot.kind == FileKind::Elf) {
        lo = 0x1000, hi = bytes.size() > 0x2000 ? bytes.size() - 0x1000 : 0;
      }
      // A file is listed in expected only when every plant was written. The line is the path
      // relative to the corpus, a tab, and the rule.
      if (recipe && Place(bytes, lo, hi, recipe->plants, rng)) {
        ++planted;
        ++plantedPerCategory[chosen->category];
        expected << name << "\t" << chosen->identifier << "\n";
      }
      WriteFile(corpus / name, bytes);
      totalBytes += bytes.size();
      ++counts[static_cast<int>(slot.kind)];
    }
    // Closing flushes the stream, so a failed final write is caught by the check that follows.
    expected.close();
    if (!expected) throw std::runtime_error("cannot write expected");

    // Written last, so a run that stops partway leaves no manifest, and the next run makes all the
    // data again.
    std::ofstream manifest(manifestPath, std::ios::trunc);
    manifest << VersionLine(candidates.size()) << "\nrules=" << rules.size() << "\nrule_files=" << ruleFiles
             << "\nfiles=" << slots.size()
             << "\ntext=" << counts[0] << "\npe=" << counts[1] << "\nelf=" << counts[2]
             << "\nbytes=" << totalBytes << "\nplanted=" << planted << "\n";
    for (const auto& [category, count] : perCategory)
      manifest << "rules." << category << "=" << count << "\n";
    for (const auto& [category, count] : plantedPerCategory)
      manifest << "planted." << category << "=" << count << "\n";
    if (!manifest) throw std::runtime_error("cannot write the manifest");
    std::cout << "Generated " << rules.size() << " rules in " << ruleFiles << " files, " << slots.size() << " files (" << counts[2]
              << " ELF, " << counts[1] << " PE, " << counts[0] << " text), " << totalBytes << " bytes, "
              << planted << " with a planted match.\n";
  } catch (const std::exception& e) {
    std::cerr << "vyr-bench-mixed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

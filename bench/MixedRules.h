// Generates a base with the mix of public YARA collections: module-only PE rules (import
// hashes, imports, sections, a certificate blocklist), `or` with a string-less side, `not` and
// `none of`, regular expressions with and without literals, xor/base64/wide/nocase strings,
// count and offset arithmetic, generic rules whose literals occur in most files, header, size
// and entropy checks, elf rules, and ordinary string rules. For each rule that can be planted
// it keeps recipes: what a file must be and hold for the rule to match it.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "PeBuilder.h"
#include "Random.h"

namespace vyrbench {

enum class Carrier { Any, Text, Pe, Elf };

struct MixedPlant {
  std::vector<uint8_t> bytes;
  int64_t offset = -1;  // -1: anywhere in the file's free range
};

struct PeNeeds {
  bool replaceImports = false;
  ImportSet imports;                                    // when replaceImports
  std::vector<std::pair<std::string, std::string>> extraImports;  // (dll, function) added
  int sectionCount = 0;      // 0: any; counts the import section
  int minSections = 0;
  std::string sectionName;   // one body section named so
  uint32_t timestamp = 0;    // 0: any
  bool dll = false, notDll = false;
};

// What a copied ELF file's header must say.
struct ElfNeeds {
  int type = -1;          // e_type
  int machine = -1;       // e_machine
  int moreSectionsThan = -1;
};

struct Recipe {
  Carrier carrier = Carrier::Any;
  std::vector<MixedPlant> plants;
  PeNeeds pe;
  ElfNeeds elf;
  uint64_t minSize = 0, maxSize = std::numeric_limits<uint64_t>::max();
};

struct MixedRule {
  std::string identifier;
  std::string category;
  std::string text;              // the rule's source
  std::vector<Recipe> recipes;   // empty: no file of the corpus is made to match it
};

// The import sets that unplanted PE files use: none of them is any rule's.
std::vector<ImportSet> BackgroundImportSets(Random& rng, int count);

class MixedRuleGenerator {
 public:
  explicit MixedRuleGenerator(Random& rng) : rng_(rng) {}

  // The rules in base order, with the count of each category.
  std::vector<MixedRule> Generate();
  static constexpr int kOrdinaryRules = 1600;

  struct Str {
    std::string source;
    std::vector<uint8_t> sample;
  };

 private:

  std::string Word(size_t minLen, size_t maxLen);
  Str RareText(size_t minLen = 10, size_t maxLen = 20);
  Str RareHex();
  Str Encoded();
  ImportSet RuleImportSet();
  MixedRule Make(const std::string& category, const std::vector<std::pair<std::string, Str>>& strings,
                 const std::string& condition);

  MixedRule CertBlocklist();
  MixedRule ImportHash();
  MixedRule PeModule();
  MixedRule ImportHashOrStrings();
  MixedRule Negation();
  MixedRule RegexBare();
  MixedRule RegexLiteral();
  MixedRule EncodedStrings();
  MixedRule CountOffset();
  MixedRule Generic();
  MixedRule HeaderSizeEntropy();
  MixedRule Elf();

  Random& rng_;
  int next_ = 0;
};

}  // namespace vyrbench

// Generates a base of YARA rules that looks like a real signature base (text and hex strings
// of varied lengths and modifiers, the usual conditions) and knows, for each rule, which bytes
// to plant in a file so that the rule matches it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Random.h"

namespace vyrbench {

enum class Condition {
  AnyOf,      // any of them
  TwoOf,      // 2 of them
  AllOf,      // all of them
  AtZero,     // $s0 at 0 [and any of ($s1, ...)]
  AndOr,      // $s0 and ($s1 or $s2)
  SmallFile,  // filesize < 256KB and any of them
  LargeFile,  // filesize > 1MB and any of them
  CountTwo,   // #s0 >= 2
  MzHeader,   // uint16(0) == 0x5A4D and any of them
};

struct RuleString {
  std::string source;            // the part after "$sN = "
  std::vector<uint8_t> sample;   // bytes that this string matches
};

struct Rule {
  std::string identifier;
  std::string name;
  std::vector<RuleString> strings;
  Condition condition = Condition::AnyOf;
};

// Bytes to write into a file; atZero ones go to offset 0, the others anywhere after the header.
struct Plant {
  std::vector<uint8_t> bytes;
  bool atZero = false;
};

class RuleGenerator {
public:
  explicit RuleGenerator(Random& rng) : rng_(rng) {}

  std::vector<Rule> generate(int count);

  static std::string render(const Rule& rule);
  // Whether the rule can match a file of this size and header once its plants are written.
  static bool fits(const Rule& rule, uint64_t fileSize, bool mzHeader);
  static std::vector<Plant> plantsFor(const Rule& rule, Random& rng);

  static constexpr uint64_t kSmallFileLimit = 256 * 1024;   // filesize < 256KB
  static constexpr uint64_t kLargeFileLimit = 1024 * 1024;  // filesize > 1MB

private:
  RuleString textString();
  RuleString hexString(bool plainOnly);
  RuleString regexString();
  std::string uniqueName();
  std::string token(size_t minLen, size_t maxLen, const char* alphabet);

  Random& rng_;
  std::vector<std::string> usedNames_;
};

}  // namespace vyrbench

/*
 * Builds random YARA rule bases for benchmarking. generate draws each rule's name, condition and
 * strings from the shared rng_, and every string carries both its YARA source and a byte sample it
 * matches. render turns a Rule into rule text. fits says whether a condition can hold for a given
 * file. plantsFor picks which samples to write so the condition holds. usedNames_ persists across
 * generate calls, so names stay distinct over everything one generator produces.
 */
#include "RuleGenerator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace vyrbench {

namespace {

// Alphabet for regex heads and tails, so they hold no regex metacharacters.
const char* const kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Printable characters that need no escaping inside a YARA text string.
const char* const kTextChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:/@#%!=+ ";

const char* const kPlatforms[] = {"Win32", "Win64", "Linux", "W97M", "JS", "VBS", "Multi"};
const char* const kTypes[] = {"Virus", "Trojan", "Worm", "Backdoor", "Downloader", "Dropper"};
const char* const kSyllables[] = {"ka", "lo", "mir", "tex", "vo", "zan", "qu", "rix", "bel",
                                  "dra", "nok", "sul", "fen", "gor", "hy", "jin", "pax", "tor",
                                  "wen", "xa", "yul", "cor", "de", "ish"};

// Two uppercase hex digits per byte; text has room for both digits and the terminator, so 10 gives
// "0A".
std::string hexByte(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

}  // namespace

// Draws a length in [minLen, maxLen] and fills it from alphabet, redrawing a blank that would land
// first or last; with len 3, only out[1] may be a blank.
std::string RuleGenerator::token(size_t minLen, size_t maxLen, const char* alphabet) {
  const size_t alphabetSize = std::char_traits<char>::length(alphabet);
  const size_t len = rng_.between(minLen, maxLen);
  std::string out;
  while (out.size() < len) {
    const char c = alphabet[rng_.below(alphabetSize)];
    // No blank at either end, so the sample never depends on surrounding bytes.
    if (c == ' ' && (out.empty() || out.size() + 1 == len)) continue;
    out += c;
  }
  return out;
}

// Builds names such as Win32.Trojan.Kalo.b from two or three syllables with the first letter
// raised, plus a one-letter variant (two letters in 30% of draws), and redraws until the name is
// not in usedNames_. The check is a linear search, so each name costs time in proportion to the
// names already made.
std::string RuleGenerator::uniqueName() {
  for (;;) {
    std::string family;
    const int parts = static_cast<int>(rng_.between(2, 3));
    for (int i = 0; i < parts; ++i) family += kSyllables[rng_.below(std::size(kSyllables))];
    family[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(family[0])));
    std::string variant(1, static_cast<char>('a' + rng_.below(26)));
    if (rng_.percent(30)) variant += static_cast<char>('a' + rng_.below(26));
    std::string name = std::string(kPlatforms[rng_.below(std::size(kPlatforms))]) + "." +
                       kTypes[rng_.below(std::size(kTypes))] + "." + family + "." + variant;
    if (std::find(usedNames_.begin(), usedNames_.end(), name) == usedNames_.end()) {
      usedNames_.push_back(name);
      return name;
    }
  }
}

// Quotes 8 to 32 characters from kTextChars without escaping. Of 100 rolls, 0-11 add nocase, 12-19
// add wide, 20-25 add ascii wide and pick one form for the sample at random, and the rest stay
// plain ASCII.
RuleString RuleGenerator::textString() {
  const std::string text = token(8, 32, kTextChars);
  RuleString s;
  s.source = "\"" + text + "\"";
  const unsigned kind = static_cast<unsigned>(rng_.below(100));
  std::string sampleText = text;
  bool wide = false;
  if (kind < 12) {
    s.source += " nocase";
    // Either case matches under nocase, so the sample may mix them; characters with no upper case
    // stay as they are.
    for (auto& c : sampleText)
      if (rng_.percent(50)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (kind < 20) {
    s.source += " wide";
    wide = true;
  } else if (kind < 26) {
    s.source += " ascii wide";
    wide = rng_.percent(50);
  }
  for (char c : sampleText) {
    s.sample.push_back(static_cast<uint8_t>(c));
    // A wide sample puts a zero after each byte, so "ab" becomes four bytes.
    if (wide) s.sample.push_back(0);
  }
  return s;
}

// A hex string with at least six fixed bytes in front: every matcher gets a good atom, and a
// random 250 MB corpus holds no accidental match.
// plainOnly leaves out wildcards, jumps and alternatives.
RuleString RuleGenerator::hexString(bool plainOnly) {
  RuleString s;
  std::string src = "{";
  auto fixed = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t b = rng_.byte();
      src += " " + hexByte(b);
      s.sample.push_back(b);
    }
  };
  // Lead of 6 to 12 fixed bytes, written to both source and sample.
  fixed(rng_.between(6, 12));
  if (!plainOnly) {
    // Zero to two specials, each followed by 2 to 6 fixed bytes, so the string never ends on a
    // wildcard, jump or alternative.
    const int specials = static_cast<int>(rng_.below(3));
    for (int i = 0; i < specials; ++i) {
      const unsigned kind = static_cast<unsigned>(rng_.below(100));
      if (kind < 50) {
        const size_t n = rng_.between(1, 2);
        for (size_t k = 0; k < n; ++k) {
          src += " ??";
          s.sample.push_back(rng_.byte());
        }
      } else if (kind < 80) {
        // Jump: lo in 1..4, hi up to six above it, and the sample holds a gap drawn within [lo,
        // hi]; lo 2, hi 5, gap 3 puts three random bytes.
        const uint64_t lo = rng_.between(1, 4), hi = lo + rng_.between(0, 6);
        src += " [" + std::to_string(lo) + "-" + std::to_string(hi) + "]";
        const uint64_t gap = rng_.between(lo, hi);
        for (uint64_t k = 0; k < gap; ++k) s.sample.push_back(rng_.byte());
      } else {
        uint8_t first[2], second[2];
        rng_.fill(first, 2);
        rng_.fill(second, 2);
        src += " ( " + hexByte(first[0]) + " " + hexByte(first[1]) + " | " + hexByte(second[0]) +
               " " + hexByte(second[1]) + " )";
        // Only one of the two pairs goes into the sample.
        const uint8_t* chosen = rng_.percent(50) ? first : second;
        s.sample.insert(s.sample.end(), chosen, chosen + 2);
      }
      fixed(rng_.between(2, 6));
    }
  } else {
    // Plain strings get 0 to 8 more fixed bytes, so they run 6 to 20 bytes.
    fixed(rng_.between(0, 8));
  }
  s.source = src + " }";
  return s;
}

// The sample keeps the head and tail and draws 4 to 8 lowercase hex digits, so it always satisfies
// the character class and quantifier.
RuleString RuleGenerator::regexString() {
  const std::string head = token(6, 12, kAlnum);
  const std::string tail = token(4, 8, kAlnum);
  RuleString s;
  s.source = "/" + head + "[0-9a-f]{4,8}" + tail + "/";
  std::string sample = head;
  const uint64_t digits = rng_.between(4, 8);
  for (uint64_t i = 0; i < digits; ++i) sample += "0123456789abcdef"[rng_.below(16)];
  sample += tail;
  s.sample.assign(sample.begin(), sample.end());
  return s;
}

// Condition odds out of 100: AnyOf 42, TwoOf 13, AllOf 8, AtZero 8, AndOr 8, SmallFile 5,
// LargeFile 4, CountTwo 4, MzHeader 8. Identifiers follow position, so i = 7 gives Bench_00007.
std::vector<Rule> RuleGenerator::generate(int count) {
  std::vector<Rule> rules;
  rules.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Rule rule;
    rule.name = uniqueName();
    char identifier[32];
    std::snprintf(identifier, sizeof identifier, "Bench_%05d", i);
    rule.identifier = identifier;

    const unsigned c = static_cast<unsigned>(rng_.below(100));
    if (c < 42) rule.condition = Condition::AnyOf;
    else if (c < 55) rule.condition = Condition::TwoOf;
    else if (c < 63) rule.condition = Condition::AllOf;
    else if (c < 71) rule.condition = Condition::AtZero;
    else if (c < 79) rule.condition = Condition::AndOr;
    else if (c < 84) rule.condition = Condition::SmallFile;
    else if (c < 88) rule.condition = Condition::LargeFile;
    else if (c < 92) rule.condition = Condition::CountTwo;
    else rule.condition = Condition::MzHeader;

    // String count odds: one 20%, two 30%, three 25%, four 15%, five or six 10%. The lines below
    // then bend the count to the condition.
    const unsigned sizeRoll = static_cast<unsigned>(rng_.below(100));
    int stringCount = sizeRoll < 20 ? 1 : sizeRoll < 50 ? 2 : sizeRoll < 75 ? 3
                    : sizeRoll < 90 ? 4 : static_cast<int>(rng_.between(5, 6));
    // Every string must appear in the condition, or the compiler refuses the rule.
    if (rule.condition == Condition::TwoOf) stringCount = std::max(stringCount, 2);
    if (rule.condition == Condition::AllOf) stringCount = std::min(stringCount, 4);
    // AndOr names exactly $s0, $s1 and $s2, and CountTwo names only $s0.
    if (rule.condition == Condition::AndOr) stringCount = 3;
    if (rule.condition == Condition::CountTwo) stringCount = 1;

    for (int k = 0; k < stringCount; ++k) {
      // The string tied to offset 0 is always hex, plain in half the rules.
      if (k == 0 && rule.condition == Condition::AtZero) {
        rule.strings.push_back(hexString(rng_.percent(50)));
        continue;
      }
      // Other strings are text 52%, hex with specials 45%, regex 3%.
      const unsigned kind = static_cast<unsigned>(rng_.below(100));
      if (kind < 52) rule.strings.push_back(textString());
      else if (kind < 97) rule.strings.push_back(hexString(false));
      else rule.strings.push_back(regexString());
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Strings are named $s0, $s1, ... in order. AtZero with three strings gives "$s0 at 0 and any of
// ($s1, $s2)", and with one string just "$s0 at 0".
std::string RuleGenerator::render(const Rule& rule) {
  std::string out = "rule " + rule.identifier + "\n{\n  meta:\n    name = \"" + rule.name +
                    "\"\n    kind = \"virus\"\n  strings:\n";
  for (size_t i = 0; i < rule.strings.size(); ++i)
    out += "    $s" + std::to_string(i) + " = " + rule.strings[i].source + "\n";
  out += "  condition:\n    ";
  switch (rule.condition) {
    case Condition::AnyOf: out += "any of them"; break;
    case Condition::TwoOf: out += "2 of them"; break;
    case Condition::AllOf: out += "all of them"; break;
    case Condition::AtZero:
      out += "$s0 at 0";
      if (rule.strings.size() > 1) {
        out += " and any of ($s1";
        for (size_t i = 2; i < rule.strings.size(); ++i) out += ", $s" + std::to_string(i);
        out += ")";
      }
      break;
    case Condition::AndOr: out += "$s0 and ($s1 or $s2)"; break;
    case Condition::SmallFile: out += "filesize < 256KB and any of them"; break;
    case Condition::LargeFile: out += "filesize > 1MB and any of them"; break;
    case Condition::CountTwo: out += "#s0 >= 2"; break;
    case Condition::MzHeader: out += "uint16(0) == 0x5A4D and any of them"; break;
  }
  out += "\n}\n\n";
  return out;
}

// Only the size, header and offset-0 conditions constrain the file; the limits match the 256KB and
// 1MB in the rendered text.
bool RuleGenerator::fits(const Rule& rule, uint64_t fileSize, bool mzHeader) {
  switch (rule.condition) {
    case Condition::SmallFile: return fileSize < kSmallFileLimit;
    case Condition::LargeFile: return fileSize > kLargeFileLimit;
    case Condition::MzHeader: return mzHeader;
    case Condition::AtZero: return !mzHeader;  // would overwrite the header other rules rely on
    default: return true;
  }
}

// Uses the caller's rng, not rng_. Relies on generate's counts: TwoOf has at least two strings and
// AndOr has three.
std::vector<Plant> RuleGenerator::plantsFor(const Rule& rule, Random& rng) {
  std::vector<Plant> plants;
  auto add = [&](size_t index, bool atZero = false) {
    plants.push_back(Plant{rule.strings[index].sample, atZero});
  };
  const size_t n = rule.strings.size();
  switch (rule.condition) {
    case Condition::AnyOf:
    case Condition::SmallFile:
    case Condition::LargeFile:
    case Condition::MzHeader: add(rng.below(n)); break;
    case Condition::TwoOf: {
      const size_t a = rng.below(n);
      // An offset of 1 to n-1 from a wraps around, so b never equals a; with n 3, a 2 and a draw
      // of 1, b is 1.
      const size_t b = (a + 1 + rng.below(n - 1)) % n;
      add(a);
      add(b);
      break;
    }
    case Condition::AllOf:
      for (size_t i = 0; i < n; ++i) add(i);
      break;
    case Condition::AtZero:
      add(0, true);
      if (n > 1) add(1 + rng.below(n - 1));
      break;
    case Condition::AndOr:
      add(0);
      add(rng.percent(50) ? 1 : 2);
      break;
    case Condition::CountTwo:
      // Two copies of $s0's sample, for #s0 >= 2.
      add(0);
      add(0);
      break;
  }
  return plants;
}

}  // namespace vyrbench

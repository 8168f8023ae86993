// The first pass must never change what libyara alone finds. Tricky rules of every kind, and
// files that hold their strings (in other cases, wide, at the start, at the end, across the read
// buffer's boundary, cut short), are run through the engine and through plain libyara.
#include <gtest/gtest.h>
#include <yara.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "morvex/Engine.h"
#include "morvex/FileReader.h"
#include "morvex/Matcher.h"
#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseLoader.h"
#include "support/TestFolders.h"

namespace morvex {
namespace {

const char* const kTricky = R"(
import "math"
/* rule commented_out { condition: true } */
rule text_any { strings: $a = "alpha-one" $b = "bravo-two" condition: any of them }
rule nocase_wide : tagged { meta: kind = "suspicious" strings: $a = "CharLie" nocase wide condition: $a }
rule ascii_wide { strings: $a = "delta-4" ascii wide condition: $a }
rule escapes { meta: note = "a } brace" strings: $a = "q\"x\\y\x00\x7fz\t}" condition: $a }
rule hex_at_zero { strings: $a = { 4D 5A ?? 90 00 03 [2-4] 45 56 49 4C 21 ( 01 02 | 03 04 ) 7E } condition: $a at 0 }
rule hex_no_run { strings: $a = { ?? 4? [1-2] ?5 } condition: $a and filesize < 16 }
rule hex_short_run { strings: $h = { 7E ?? 5? [1-3] ( 21 | 22 3F ) 2A } condition: $h }
rule hex_nibbles { strings: $h = { 25 ?A 3? [2] 26 } condition: #h > 1 }
rule regex_only { strings: $r = /foxtrot[0-9]{2,4}golf/ condition: $r }
rule regex_nocase_wide { strings: $r = /Golf(ing)?\.Hotel\x21/i wide condition: $r }
rule regex_quantified { strings: $r = /abcdef?gh+i\x41/ condition: $r }
rule regex_no_run { strings: $r = /\d{3}\s\w+/ condition: $r }
rule regex_alternatives { strings: $r = /papa-x{2}|quad/ condition: $r }
rule regex_escapes { strings: $r = /\\x[0-9a-f]{2}(\\x[0-9a-f]{2}){3}/ condition: #r > 1 }
rule regex_hex_run { strings: $r = /[0-9A-F]{32}/ condition: $r }
rule regex_dot_flags { strings: $r = /kq.l[xy]{,2}m/is condition: $r }
rule regex_classes { strings: $r = /\bid=\d+\s\w/ condition: $r and filesize < 4000 }
rule xor_text { strings: $x = "hotel-xor" xor condition: $x }
rule base64_text { strings: $x = "india-base64" base64 condition: $x }
rule count_two { strings: $a = "juliet" condition: #a >= 2 }
rule count_zero { meta: kind = "suspicious" strings: $a = "kilo-k" condition: #a == 0 and filesize == 33 }
rule not_string { strings: $a = "lima-l" condition: not $a and filesize == 34 }
rule or_mixed { strings: $a = "mike-mike" condition: $a or filesize == 35 }
rule or_both { strings: $a = "november" $b = "oscar-os" condition: ($a at 0) or #b > 1 }
rule and_side { strings: $a = "papa-papa" condition: filesize > 10 and $a in (0..100) }
rule filesize_only { meta: kind = "suspicious" condition: filesize == 3 }
rule module_only { condition: math.entropy(0, filesize) >= 7.99 and filesize > 60000 }
private rule helper { strings: $a = "quebec-helper" condition: $a }
rule uses_helper { meta: kind = "suspicious" condition: helper }
rule helper_and_text { strings: $a = "romeo-r" condition: helper and $a }
rule two_of_with_regex { strings: $a = "sierra-1" $b = "sierra-2" $r = /tango[a-z]+/ condition: 2 of them }
rule all_of { strings: $a = "uniform" $b = { 11 22 33 44 } condition: all of them }
rule all_of_common_rare { strings: $c = "uni" $r = "rare-uniform" condition: any of ($c) and all of them }
rule two_of_three { strings: $a = "xray-1" $b = "xray-22" $c = "xray-333" condition: 2 of them }
rule for_all_of_count { strings: $a = "echo-e" $b = "echo-echo" condition: for all of them : (# >= 2) }
rule for_of { strings: $a = "victor-v" $b = "whiskey" condition: for any of ($a, $b) : ($ at 0) }
rule for_all_of_range { strings: $a = "yankee" condition: for all i in (1..#a) : (@a[i] > 0) and filesize == 36 }
rule division { strings: $a = "zulu-z" condition: $a and filesize \ 2 > 1 and "x/y" matches /x\/y|c{2}/ }
rule anonymous { strings: $ = "anon-one" $ = "anon-two" condition: any of them }
rule wildcard { strings: $w1 = "wild-1" $w2 = "wild-2" $x = /re[0-9]/ condition: any of ($w*) and not $x }
rule fullword_text { strings: $a = "full" fullword condition: $a }
rule uses_count_zero { condition: count_zero or not_string }
rule and_clauses { strings: $a = "amber-a" $b = "basalt-b" $c = "cobalt-c" condition: $a and ($b or #c > 1) }
rule or_of_ands { strings: $a = "dune-d" $b = "ember-e" $c = "flint-f" condition: ($a and $b) or ($c and $a) }
rule for_and { strings: $a = "grove-1" $b = "grove-2" $k = "key-k" condition: for any of ($a, $b) : ($ and $k) }
rule and_helper_side { strings: $a = "amber-a" condition: $a and helper }
rule eicar_like { strings: $a = "EICAR-LIKE" condition: $a at 0 and filesize <= 16 and
  for all i in (10 .. filesize - 1) : (uint8(i) == 0x20) }
rule words_only { strings: $a = "fw-word" fullword wide ascii $b = "juliet" condition: #a >= 1 or #b == 3 }
rule masked_hex { strings: $a = { 7A 6F 6F ?? 2D 6D 3? } condition: $a and filesize < 5000 }
rule header_gated { strings: $a = "hdr-gate" condition: uint16(0) == 0x5a4d and for any i in (1..#a) : (@a[i] > 2) }
rule small_direct { strings: $a = "small-d" condition: $a and filesize < 40 and uint8(filesize - 1) != 0x21 }
)";

// Global rules gate their own namespace only.
const char* const kGlobalBySize = R"(
global rule small_files { condition: filesize < 5000 }
rule gated_text { strings: $a = "gated-text" condition: $a }
rule gated_size { condition: filesize == 10 }
)";
const char* const kGlobalByText = R"(
global private rule needs_key { strings: $a = "GLOBAL-KEY" condition: $a }
rule keyed_size { condition: filesize == 12 or filesize == 22 }
rule keyed_text { strings: $a = "keyed-text" condition: $a }
)";
const char* const kPlainFile = "rule plain { strings: $a = \"plain-text\" condition: $a }\n";

// Conditions that look at more than a string's first occurrence; each has a text of its own.
const char* const kOccurrences = R"(
rule set_in_range { strings: $a = "occ-set" condition: any of ($a) in (100..200) }
rule them_in_range { strings: $a = "occ-them" condition: 1 of them in (100..200) }
rule count_in_range { strings: $a = "occ-count" condition: #a in (0..200) == 2 }
rule second_offset { strings: $a = "occ-offset" condition: @a[2] > 100 and @a[2] < 200 }
rule third_length { strings: $r = /occ-len[0-9]*/ condition: !r[3] == 10 }
rule for_of_offset { strings: $a = "occ-for" $b = "occ-bee" condition: for any of ($a, $b) : (@[2] > 100) }
rule for_of_in { strings: $a = "occ-inside" condition: for any of them : ($ in (100..200)) }
rule for_all_offsets { strings: $a = "occ-all" condition: #a > 0 and for all i in (1..#a) : (@a[i] > 100) }
)";

// Bytes that the rules above look for; each file is made of some of them.
const char* const kSamples[] = {
    "alpha-one", "bravo-two", "CharLie", "delta-4", "q\"x\\y", "MZ", "foxtrot123golf", "hotel-xor",
    "juliet", "kilo-k", "GOLF.hotel!", "golfing.HOTEL!", "abcdeghiA", "abcdefghhiA", "abcdeghA", "123 w", "quad",
    "papa-xx", "lima-l", "mike-mike", "november", "oscar-os", "papa-papa",
    "quebec-helper", "romeo-r", "sierra-1", "sierra-2", "tangoabc", "uniform", "victor-v",
    "whiskey", "uni", "rare-uniform", "xray-1", "xray-22", "xray-333", "echo-e", "echo-echo", "yankee", "zulu-z", "x/y", "anon-one", "anon-two", "wild-1", "wild-2", "re5",
    "full", "EICAR-LIKE", "gated-text", "GLOBAL-KEY", "keyed-text", "plain-text",
    "\\x4a\\x4b\\x4c\\x4d\\x4e", "0123456789ABCDEF0123456789ABCDEF", "kq\nlyym", "KQxLm", "id=42 z",
    "~xZab!*", "~.Q-\"?*", "%Z5..&%J0zz&",
    "amber-a", "basalt-b", "cobalt-c", "dune-d", "ember-e", "flint-f", "grove-1", "grove-2", "key-k",
    "fw-word", "zoo!-m3", "hdr-gate", "MZhdr-gate", "small-d", "small-d!"};

std::string Widen(const std::string& s) {
  std::string wide;
  for (char c : s) wide += std::string{c, '\0'};
  return wide;
}

std::string SwapCase(std::string s) {
  for (char& c : s) c = std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c);
  return s;
}

// A sample as it may appear: as is, other case, wide, cut short.
std::string Variant(const std::string& sample, int kind) {
  switch (kind) {
    case 1: return SwapCase(sample);
    case 2: return Widen(sample);
    case 3: return Widen(SwapCase(sample));
    case 4: return sample.substr(0, sample.size() - 1);
    default: return sample;
  }
}

std::string Special(const char* name) {
  const std::string n = name;
  if (n == "q\"x\\y") return std::string("q\"x\\y\0\x7fz\t}", 10);
  if (n == "MZ") return std::string("MZ\x01\x90\x00\x03..EVIL!\x03\x04\x7e", 16);
  return n;
}

// Compiled the way plain libyara compiles: every file together, nothing left out.
YR_RULES* CompileAll(const std::vector<BaseText>& bases) {
  YR_COMPILER* compiler = nullptr;
  if (yr_compiler_create(&compiler) != ERROR_SUCCESS) return nullptr;
  YR_RULES* rules = nullptr;
  bool added = true;
  for (const BaseText& base : bases)
    added = added && yr_compiler_add_string(compiler, base.text.c_str(), base.name.c_str()) == 0;
  if (added && yr_compiler_get_rules(compiler, &rules) != ERROR_SUCCESS) rules = nullptr;
  yr_compiler_destroy(compiler);
  return rules;
}

// Run with the groups the engine makes, and with a group for every first-pass rule.
class FirstPass : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(yara_.ready());
    const std::vector<BaseText> bases = {{"a_tricky.yar", kTricky},
                                         {"b_global_size.yar", kGlobalBySize},
                                         {"c_global_text.yar", kGlobalByText},
                                         {"d_plain.yar", kPlainFile},
                                         {"e_occurrences.yar", kOccurrences}};
    engine_.StartWith(bases);
    base_ = BaseLoader::Load(bases, GetParam());
    ASSERT_EQ(base_.rules.filesLoaded(), 5);
    ASSERT_FALSE(base_.firstPass.empty());
    reference_ = CompileAll(bases);
    ASSERT_NE(reference_, nullptr);
    ASSERT_EQ(yr_scanner_create(reference_, &full_), ERROR_SUCCESS);
    // Plain libyara: every occurrence of every string is looked at.
    yr_scanner_set_flags(full_, SCAN_FLAGS_REPORT_RULES_MATCHING);
    yr_scanner_set_callback(full_, Collect, &matches_);
    ASSERT_FALSE(base_.groups.empty());
    matcher_ = std::make_unique<Matcher>(base_);
    every_ = std::make_unique<Matcher>(base_);
    every_->FindEveryMatch(true);
    scan_ = std::make_unique<FirstPassScan>(base_.firstPass, FirstPassTrigger(base_));
    ASSERT_TRUE(scan_->ready());
    dir_ = vyrtest::MakeTempDir();
  }
  void TearDown() override {
    matcher_.reset();
    every_.reset();
    scan_.reset();
    if (full_) yr_scanner_destroy(full_);
    if (reference_) yr_rules_destroy(reference_);
  }

  // The index of a rule in plain libyara's rules, which is its index in the base.
  int RuleIndex(const char* name) const {
    const YR_RULE* rule;
    int index = 0;
    yr_rules_foreach(reference_, rule) {
      if (std::string(rule->identifier) == name) return index;
      ++index;
    }
    return Matcher::kNoRule;
  }

  static int Collect(YR_SCAN_CONTEXT*, int message, void* data, void* out) {
    if (message == CALLBACK_MSG_RULE_MATCHING)
      static_cast<std::vector<const YR_RULE*>*>(out)->push_back(static_cast<const YR_RULE*>(data));
    return CALLBACK_CONTINUE;
  }

  // Rules that libyara alone finds, as full-set indexes.
  std::set<int> Reference(const std::string& bytes) {
    matches_.clear();
    yr_scanner_scan_mem(full_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::set<int> found;
    for (const YR_RULE* r : matches_) found.insert(static_cast<int>(r - reference_->rules_table));
    return found;
  }

  bool FirstPassFinds(const std::string& bytes, size_t part) {
    scan_->Begin();
    for (size_t at = 0; at < bytes.size(); at += part)
      scan_->Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(part, bytes.size() - at));
    return scan_->triggered();
  }

  int Verdict(const std::set<int>& found) {
    for (int r : found)
      if (base_.rules.info(static_cast<size_t>(r)).kind == VirusKind::Virus) return r;
    return found.empty() ? Matcher::kNoRule : *found.begin();
  }

  // Compares one file every way: full sets, verdicts in memory and from disk.
  void Check(const std::string& bytes, bool onDisk) {
    const std::set<int> reference = Reference(bytes);
    std::vector<bool> groups;
    const bool found = FirstPassFinds(bytes, FileReader::kChunk);
    for (size_t g = 0; g < base_.groups.size(); ++g) groups.push_back(scan_->triggered(g));
    // Parts of any size see the same.
    ASSERT_EQ(FirstPassFinds(bytes, bytes.size() < 4096 ? 7 : 4093), found);
    for (size_t g = 1; g < base_.groups.size(); ++g) ASSERT_EQ(scan_->triggered(g), groups[g]) << g;
    // Every rule that matches is found: decided without libyara, or in a group that runs.
    every_->Match(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(std::set<int>(every_->matches().begin(), every_->matches().end()), reference);
    ASSERT_TRUE(base_.direct.rules.empty() || every_->decidedDirectly());
    if (!found) ++ruledOut_;
    const int expected = Verdict(reference);
    ASSERT_EQ(matcher_->Match(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).rule, expected);
    const ScanOutcome memory = engine_.ExamineBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(std::string(memory.text), expected == Matcher::kNoRule ? "" : base_.rules.info(static_cast<size_t>(expected)).name);
    if (onDisk) {
      const std::string path = dir_ + "/object";
      vyrtest::WriteFile(path, bytes);
      const ScanOutcome disk = engine_.Scan(path, MORVEX_ACTION_EXAMINE);
      ASSERT_EQ(disk.status, memory.status);
      ASSERT_EQ(std::string(disk.text), std::string(memory.text));
    }
    if (!reference.empty()) ++withFindings_;
  }

  YaraLibrary yara_;
  std::atomic<bool> stop_{false};
  Engine engine_{stop_};
  CompiledBase base_;
  YR_RULES* reference_ = nullptr;
  YR_SCAN_CONTEXT* full_ = nullptr;
  std::unique_ptr<Matcher> matcher_;
  std::unique_ptr<Matcher> every_;
  std::unique_ptr<FirstPassScan> scan_;
  std::vector<const YR_RULE*> matches_;
  std::string dir_;
  int ruledOut_ = 0;
  int withFindings_ = 0;
};

// What the engine decides without libyara: the rules made only of strings it finds exactly,
// their counts, sizes, bytes read at offsets and the rules above them decided so, in files
// without global rules. What goes to group 0: everything else the first pass cannot stand in
// for, the global rules of its files and the rules it names. With a group per first-pass rule,
// each has a group of its own; the rules decided without libyara are in a last group too, for
// where they cannot be.
TEST_P(FirstPass, SplitsTheRules) {
  auto names = [&](const std::set<int>& indexes) {
    std::string text;
    const YR_RULE* rule;
    int index = 0;
    yr_rules_foreach(reference_, rule) {
      if (indexes.count(index++)) text += std::string(text.empty() ? "" : " ") + rule->identifier;
    }
    return text;
  };
  std::set<int> direct;
  for (const DirectRules::Rule& rule : base_.direct.rules) direct.insert(rule.rule);
  EXPECT_EQ(names(direct),
            "text_any nocase_wide ascii_wide escapes regex_only regex_nocase_wide regex_no_run "
            "regex_alternatives regex_hex_run regex_dot_flags count_two count_zero not_string or_mixed "
            "filesize_only helper uses_helper helper_and_text two_of_with_regex all_of all_of_common_rare "
            "two_of_three anonymous wildcard fullword_text uses_count_zero and_clauses or_of_ands "
            "and_helper_side words_only masked_hex small_direct plain");
  EXPECT_EQ(names({base_.groups[0].fullIndex().begin(), base_.groups[0].fullIndex().end()}),
            "hex_no_run xor_text base64_text module_only for_all_of_range header_gated small_files "
            "gated_size needs_key keyed_size second_offset third_length for_of_offset");
  const size_t fallback = static_cast<size_t>(base_.direct.fallbackGroup);
  ASSERT_EQ(fallback, base_.groups.size() - 1);
  EXPECT_EQ(base_.groups[fallback].fullIndex(), std::vector<int>(direct.begin(), direct.end()));
  if (GetParam() == 1) EXPECT_EQ(base_.groups.size(), base_.firstPassRules + 2);
  else EXPECT_EQ(base_.groups.size(), 3u);
  // Group 0's own rules run it where their gate holds, or everywhere.
  std::set<int> clauses(base_.clauseRules.begin(), base_.clauseRules.end());
  std::set<int> gatedRules, alwaysRules;
  for (size_t r = 0; r < base_.rules.ruleCount(); ++r) {
    if (direct.count(static_cast<int>(r)) || clauses.count(static_cast<int>(r))) continue;
    ASSERT_EQ(base_.ruleGroups[r], 0);
    (base_.direct.gates[r].empty() ? alwaysRules : gatedRules).insert(static_cast<int>(r));
  }
  EXPECT_EQ(names(gatedRules),
            "hex_no_run module_only for_all_of_range header_gated small_files gated_size keyed_size");
  EXPECT_EQ(names(alwaysRules), "xor_text base64_text second_offset third_length for_of_offset");
  // A group holds the global rules of the files it draws on: small_files gates gated_text.
  const size_t gated = static_cast<size_t>(base_.ruleGroups[static_cast<size_t>(RuleIndex("gated_text"))]);
  const std::vector<int>& held = base_.groups[gated].fullIndex();
  EXPECT_NE(std::find(held.begin(), held.end(), RuleIndex("small_files")), held.end());
}

// Every sample in every variant, alone, at the start, at the end and across the read buffer's
// boundary, among filler; then random mixtures.
TEST_P(FirstPass, FindsExactlyWhatLibyaraFinds) {
  std::mt19937 rng(7);
  auto filler = [&](size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = static_cast<char>("abcdefghijklmnopqrstuvwxyz .,\n\0\x90"[rng() % 32]);
    return s;
  };
  for (const char* name : kSamples) {
    for (int kind = 0; kind < 5; ++kind) {
      SCOPED_TRACE(std::string(name) + " variant " + std::to_string(kind));
      const std::string v = Variant(Special(name), kind);
      ASSERT_NO_FATAL_FAILURE(Check(v, false));
      ASSERT_NO_FATAL_FAILURE(Check(v + filler(40), false));
      ASSERT_NO_FATAL_FAILURE(Check(filler(40) + v, false));
      ASSERT_NO_FATAL_FAILURE(Check(v + v + std::string(10, ' '), false));
    }
    // Across the 1 MiB boundary of the reader's buffer and of the first pass's parts.
    const std::string s = Special(name);
    const size_t before = FileReader::kChunk - s.size() / 2;
    SCOPED_TRACE(std::string(name) + " across the boundary");
    ASSERT_NO_FATAL_FAILURE(Check(filler(before) + s + filler(300), true));
  }
  // Sizes that always-set rules look at.
  for (size_t size : {0, 3, 10, 12, 22, 33, 34, 35, 36}) {
    ASSERT_NO_FATAL_FAILURE(Check(filler(size), true));
    if (size > 12) {
      ASSERT_NO_FATAL_FAILURE(Check("GLOBAL-KEY" + filler(size - 10), true));
    }
  }
  ASSERT_NO_FATAL_FAILURE(Check("EICAR-LIKE      ", true));
  ASSERT_NO_FATAL_FAILURE(Check("EICAR-LIKE     x", true));
  std::string noisy(70000, '\0');
  for (char& c : noisy) c = static_cast<char>(rng());
  ASSERT_NO_FATAL_FAILURE(Check(noisy, true));
  for (int i = 0; i < 300; ++i) {
    std::string bytes = filler(rng() % 200);
    const int parts = static_cast<int>(rng() % 4);
    for (int p = 0; p < parts; ++p) {
      bytes += Variant(Special(kSamples[rng() % std::size(kSamples)]), static_cast<int>(rng() % 5));
      bytes += filler(rng() % 20);
    }
    SCOPED_TRACE(i);
    ASSERT_NO_FATAL_FAILURE(Check(bytes, i % 10 == 0));
  }
  // Both ways were taken, with and without findings.
  EXPECT_GT(ruledOut_, 100);
  EXPECT_GT(withFindings_, 100);
}

// Files where a later occurrence decides: libyara must have looked past the first one. Each
// layout places texts at offsets in filler past the size that the global rule small_files allows; the first layout of each rule matches
// it, the second does not.
TEST_P(FirstPass, LaterOccurrencesDecide) {
  using Layout = std::vector<std::pair<size_t, std::string>>;
  const struct {
    const char* rule;
    Layout matching;
    Layout notMatching;
  } cases[] = {
      {"set_in_range", {{10, "occ-set"}, {150, "occ-set"}, {300, "occ-set"}}, {{10, "occ-set"}, {300, "occ-set"}}},
      {"them_in_range", {{10, "occ-them"}, {150, "occ-them"}, {300, "occ-them"}}, {{10, "occ-them"}, {300, "occ-them"}}},
      {"count_in_range", {{10, "occ-count"}, {150, "occ-count"}, {300, "occ-count"}}, {{10, "occ-count"}, {300, "occ-count"}}},
      {"second_offset", {{10, "occ-offset"}, {150, "occ-offset"}, {300, "occ-offset"}}, {{10, "occ-offset"}, {300, "occ-offset"}}},
      {"third_length", {{10, "occ-len"}, {150, "occ-len1"}, {300, "occ-len123"}}, {{10, "occ-len"}, {150, "occ-len1"}, {300, "occ-len12"}}},
      {"for_of_offset", {{10, "occ-for"}, {150, "occ-for"}, {300, "occ-for"}}, {{10, "occ-for"}, {50, "occ-bee"}}},
      {"for_of_in", {{10, "occ-inside"}, {150, "occ-inside"}, {300, "occ-inside"}},
       {{10, "occ-inside"}, {300, "occ-inside"}}},
      {"for_all_offsets", {{150, "occ-all"}, {300, "occ-all"}}, {{10, "occ-all"}, {150, "occ-all"}, {300, "occ-all"}}},
  };
  auto make = [](const Layout& layout) {
    std::string bytes(6000, '.');
    for (const auto& [at, text] : layout) bytes.replace(at, text.size(), text);
    return bytes;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const int rule = RuleIndex(c.rule);
    ASSERT_NE(rule, Matcher::kNoRule);
    const std::string matching = make(c.matching);
    // The rule decides the verdict: no other rule matches these files.
    EXPECT_EQ(Verdict(Reference(matching)), rule);
    EXPECT_NO_FATAL_FAILURE(Check(matching, true));
    const std::string notMatching = make(c.notMatching);
    EXPECT_EQ(Verdict(Reference(notMatching)), Matcher::kNoRule);
    EXPECT_NO_FATAL_FAILURE(Check(notMatching, true));
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, FirstPass, testing::Values(kGroupStrings, size_t{1}),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return info.param == 1 ? std::string("OnePerRule") : std::string("AsLoaded");
                         });

}  // namespace
}  // namespace morvex

namespace morvex {
namespace {

// Where every rule is decided without libyara, libyara runs on no object, and the verdict is
// still the first rule that matches.
TEST(DirectBase, RunsNoLibyara) {
  YaraLibrary yara;
  ASSERT_TRUE(yara.ready());
  const std::vector<BaseText> bases = {
      {"only_direct.yar", "rule one { strings: $a = \"first-text\" condition: $a }\n"
                          "rule two { strings: $a = /second-[0-9]+/ condition: $a and filesize < 100 }\n"}};
  const CompiledBase base = BaseLoader::Load(bases);
  ASSERT_EQ(base.direct.rules.size(), 2u);
  ASSERT_GT(base.direct.fallbackGroup, 0);
  Matcher matcher(base);
  const struct {
    std::string bytes;
    int rule;
  } cases[] = {{"nothing here", Matcher::kNoRule}, {"a second-42 b", 1}, {"second-1 first-text", 0},
               {"second-1" + std::string(100, ' '), Matcher::kNoRule}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(matcher.Match(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()).rule, c.rule);
    EXPECT_TRUE(matcher.decidedDirectly());
    EXPECT_EQ(matcher.libyaraRuns(), 0u);
  }
}

// The database survives being stored as bytes; bytes that are no database give none.
TEST(FirstPassDatabase, SerializesAndRefusesJunk) {
  const FirstPassDatabase built = FirstPassDatabase::Build({{"needle", false}, {"CaSe", true}});
  ASSERT_FALSE(built.empty());
  const FirstPassDatabase restored = FirstPassDatabase::Deserialize(built.Serialize());
  ASSERT_FALSE(restored.empty());
  FirstPassScan scan(restored, RuleTrigger());
  ASSERT_TRUE(scan.ready());
  const struct {
    const char* bytes;
    bool found;
  } cases[] = {{"..needle..", true}, {"..case..", true}, {"..NEEDLE..", false}, {"..needl", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    scan.Begin();
    scan.Feed(reinterpret_cast<const uint8_t*>(c.bytes), std::strlen(c.bytes));
    EXPECT_EQ(scan.triggered(), c.found);
  }
  EXPECT_TRUE(FirstPassDatabase::Deserialize("not a database").empty());
  EXPECT_TRUE(FirstPassDatabase::Deserialize("").empty());
  EXPECT_TRUE(FirstPassDatabase::Build({}).empty());
  // Without a database nothing is ruled out.
  FirstPassScan none{FirstPassDatabase(), RuleTrigger()};
  none.Begin();
  EXPECT_TRUE(none.triggered());
}

}  // namespace
}  // namespace morvex

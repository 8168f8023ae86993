// Rules the engine decides without libyara must decide exactly as libyara does. Each rule is
// compiled by libyara alone and by the engine (its condition's steps over the exact occurrences
// of its strings), and both look at the same objects; which rules the engine takes on is
// checked too, as is the gate of rules it leaves to libyara.
#include <gtest/gtest.h>
#include <yara.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "morvex/YaraLibrary.h"
#include "morvex/firstpass/ConditionProgram.h"
#include "morvex/firstpass/ExactStrings.h"
#include "morvex/firstpass/RuleSource.h"

namespace morvex {
namespace {

std::string Widen(const std::string& s) {
  std::string wide;
  for (char c : s) wide += std::string{c, '\0'};
  return wide;
}

// A PE header as libyara's pe module wants it: MZ, e_lfanew at 0x3c, 'PE\0\0' and room for the
// file header and an optional header.
std::string PeHeader(size_t size = 512) {
  std::string pe(512, '\0');
  pe[0] = 'M', pe[1] = 'Z';
  pe[0x3c] = 0x40;
  std::memcpy(&pe[0x40], "PE\0\0", 4);
  pe[0x44] = 0x4c, pe[0x45] = 0x01;  // i386
  pe[0x58] = 0x0b, pe[0x59] = 0x01;  // optional header magic
  pe.resize(size);
  return pe;
}

class DirectRules : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(yara_.ready()); }

  // libyara's answer: the rule alone, compiled and run as plain libyara.
  static bool LibyaraMatches(const std::string& ruleText, const std::string& bytes) {
    YR_COMPILER* compiler = nullptr;
    EXPECT_EQ(yr_compiler_create(&compiler), ERROR_SUCCESS);
    EXPECT_EQ(yr_compiler_add_string(compiler, ruleText.c_str(), nullptr), 0) << ruleText;
    YR_RULES* rules = nullptr;
    EXPECT_EQ(yr_compiler_get_rules(compiler, &rules), ERROR_SUCCESS);
    yr_compiler_destroy(compiler);
    if (!rules) return false;
    bool matched = false;
    yr_rules_scan_mem(
        rules, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0,
        [](YR_SCAN_CONTEXT*, int message, void*, void* out) {
          if (message == CALLBACK_MSG_RULE_MATCHING) *static_cast<bool*>(out) = true;
          return CALLBACK_CONTINUE;
        },
        &matched, 0);
    yr_rules_destroy(rules);
    return matched;
  }

  // The engine's answer, nullopt when it leaves the rule to libyara. Bytes are fed in parts of
  // `part` bytes, as a file is read.
  static std::optional<bool> EngineMatches(const std::string& ruleText, const std::string& bytes, size_t part) {
    std::optional<SourceFile> file = ReadRuleSource(ruleText);
    if (!file || file->rules.size() != 1) return std::nullopt;
    const SourceRule& rule = file->rules[0];
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < rule.strings.size(); ++i) ids.push_back(static_cast<uint32_t>(i));
    std::optional<ConditionProgram> program = CompileCondition(rule, ids);
    if (!program) return std::nullopt;
    std::vector<ExactPattern> patterns;
    for (size_t i = 0; i < rule.strings.size(); ++i) {
      const bool counted = std::find(program->counted.begin(), program->counted.end(), i) != program->counted.end();
      std::optional<std::vector<ExactPattern>> forms = ExactPatternsOf(rule.strings[i], ids[i], counted);
      if (!forms) return std::nullopt;
      patterns.insert(patterns.end(), forms->begin(), forms->end());
    }
    const FirstPassDatabase database = patterns.empty() ? FirstPassDatabase() : BuildExactDatabase(patterns);
    const FirstPassDatabase regexes = patterns.empty() ? FirstPassDatabase() : BuildExactDatabase(patterns, true);
    ExactScan scan(database, regexes, patterns, rule.strings.size());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!patterns.empty()) {
      EXPECT_TRUE(scan.ready());
      scan.Begin();
      for (size_t at = 0; at < bytes.size(); at += part) scan.Feed(data + at, std::min(part, bytes.size() - at));
      EXPECT_TRUE(scan.Finish(data, bytes.size()));
    }
    const ConditionFacts facts{data, bytes.size(), scan.counts().data(), scan.counts().size()};
    return EvaluateCondition(program->ops.data(), program->ops.data() + program->ops.size(), facts);
  }

  YaraLibrary yara_;
};

// Every rule in every object, against libyara; the objects hold the strings in the forms and
// places where the two could part: other case, wide, at the edges, inside words, overlapping,
// one byte short, past the end of a read.
TEST_F(DirectRules, DecideAsLibyaraDoes) {
  const struct {
    const char* rule;
    bool direct;
  } rules[] = {
      {"rule r { strings: $a = \"needle\" condition: $a }", true},
      {"rule r { strings: $a = \"needle\" nocase condition: $a }", true},
      {"rule r { strings: $a = \"needle\" wide condition: $a }", true},
      {"rule r { strings: $a = \"needle\" ascii wide nocase condition: #a == 2 }", true},
      {"rule r { strings: $a = \"needle\" fullword condition: $a }", true},
      {"rule r { strings: $a = \"needle\" wide ascii fullword condition: #a >= 2 }", true},
      {"rule r { strings: $a = \"aa\" condition: #a == 3 }", true},
      {"rule r { strings: $a = { 6E 65 65 64 6C 65 } condition: $a and filesize < 1KB }", true},
      {"rule r { strings: $a = { 6E ?? 65 64 6C 6? } condition: #a > 1 }", true},
      {"rule r { strings: $a = { ?? ?? 65 64 6C ?5 } condition: $a }", true},
      {"rule r { strings: $a = \"needle\" $b = \"haystack\" $c = \"pin\" condition: 2 of them }", true},
      {"rule r { strings: $a = \"needle\" $b = \"haystack\" condition: all of ($a, $b) }", true},
      {"rule r { strings: $a1 = \"needle\" $a2 = \"haystack\" $c = \"pin\" condition: any of ($a*) and not $c }", true},
      {"rule r { strings: $a = \"needle\" $b = \"pin\" condition: 0 of them }", true},
      {"rule r { strings: $a = \"needle\" condition: not $a or filesize > 40 }", true},
      {"rule r { condition: uint16(0) == 0x5a4d and uint32(uint32(0x3c)) == 0x4550 }", true},
      {"rule r { condition: not uint32be(filesize - 2) == 0x6c650000 }", true},
      {"rule r { condition: not (uint32(filesize) == 1) }", true},
      {"rule r { condition: int8(0) < 0 or uint8(1) == 0x65 or int16be(0) == 28261 }", true},
      {"rule r { strings: $a = \"needle\" condition: #a + 1 == 2 and filesize - 6 >= 0 }", true},
      // Regular expressions, where only their presence counts.
      {"rule r { strings: $a = /[a-f0-9]{4}/ fullword condition: $a }", true},
      {"rule r { strings: $a = /(needle|pin)s?/ condition: $a }", true},
      {"rule r { strings: $a = /ne.dle/ condition: $a }", true},
      {"rule r { strings: $a = /ne.dle/s condition: $a }", true},
      {"rule r { strings: $a = /NEED[lL]e/i wide condition: $a }", true},
      {"rule r { strings: $a = /\\bneedle\\b/ condition: $a }", true},
      {"rule r { strings: $a = /([\\w\\.-]+)/ wide ascii condition: $a and filesize > 3 }", true},
      {"rule r { strings: $a = /x*[0-9]{2,}/ condition: $a }", true},
      // Left to libyara: offsets, loops, modules, other forms of strings.
      {"rule r { strings: $a = \"needle\" condition: $a at 0 }", false},
      {"rule r { strings: $a = \"needle\" condition: for all i in (1..#a) : (@a[i] > 2) }", false},
      {"rule r { strings: $a = /ne+dle/ condition: $a }", false},
      {"rule r { strings: $a = /needle/ condition: #a == 2 }", false},
      {"rule r { strings: $a = /\\bneedle/ wide condition: $a }", false},
      {"rule r { strings: $a = /[0-9]+ab?/ fullword condition: $a }", false},
      {"rule r { strings: $a = \"needle\" xor condition: $a }", false},
      {"rule r { strings: $a = { 6E [1-2] 65 65 64 } condition: $a }", false},
      {"rule r { strings: $a = { 6E ?? ?? 65 ?? } condition: $a }", false},
      {"rule r { strings: $a = \"a\\x00\" ascii wide condition: #a == 1 }", false},
      {"import \"pe\" rule r { condition: pe.is_dll() }", false},
  };
  const std::string filler = "..hay stack.. ";
  const std::vector<std::string> objects = {
      "",
      "needle",
      "NeEdLe",
      "a needle and a haystack",
      "needles haystack pin",
      "(needle) needle",
      Widen("needle") + " " + Widen("NEEDLE"),
      "x" + Widen("needle") + "y",
      Widen("a") + Widen("needle") + Widen("b"),
      "aaaa",
      "aaa needl",
      "nXedlenZedle",
      "MZ" + std::string(60, '\0'),
      PeHeader(),
      PeHeader(0x50),
      std::string("\x80" "e", 2) + "needle",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxneedle",
      "needle" + std::string(2000, 'x'),
      "ne\ndle needles",
      "0123 abcd 99",
      "xabcdex 0123456789",
      "a-b.c " + Widen("x.y") + " pins",
  };
  // 'any of' hundreds of strings, the one found last in the set.
  std::string many = "rule r { strings:";
  for (int i = 0; i < 450; ++i) many += " $s" + std::to_string(i) + " = \"word" + std::to_string(i) + ".exe\"";
  many += " $t = \"needle\" condition: any of them }";
  std::vector<std::pair<std::string, bool>> all_rules;
  for (const auto& r : rules) all_rules.emplace_back(r.rule, r.direct);
  all_rules.emplace_back(many, true);
  for (const auto& [rule, direct] : all_rules) {
    const struct {
      const char* rule;
      bool direct;
    } r{rule.c_str(), direct};
    SCOPED_TRACE(r.rule);
    std::vector<std::string> all = objects;
    // Across the boundary of two reads.
    all.push_back(std::string(4093, '.') + "needle" + filler);
    for (size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(i);
      const bool expected = LibyaraMatches(r.rule, all[i]);
      for (size_t part : {size_t{1} << 20, size_t{4096}, size_t{3}}) {
        const std::optional<bool> engine = EngineMatches(r.rule, all[i], part);
        ASSERT_EQ(engine.has_value(), r.direct);
        if (engine) {
          ASSERT_EQ(*engine, expected) << "part " << part;
        }
      }
    }
  }
}

// A gate rules an object out only where the rule cannot match; the parts it cannot evaluate
// rule nothing out.
TEST_F(DirectRules, GatesNeverRuleOutAMatch) {
  const struct {
    const char* rule;
    bool gated;
  } rules[] = {
      {"import \"pe\" rule r { strings: $a = /needle/ condition: $a at pe.entry_point }", true},
      {"import \"pe\" rule r { condition: pe.number_of_sections == 0 and filesize > 10 }", true},
      {"import \"pe\" rule r { condition: filesize < 100 and pe.imphash() != \"x\" }", true},
      {"rule r { strings: $a = /ne+dle/ condition: $a and uint16(0) == 0x5a4d }", true},
      {"rule r { strings: $a = /ne+dle/ condition: ($a or filesize > 5) and filesize < 300 }", true},
      {"import \"pe\" rule r { condition: not pe.is_dll() }", false},
      // Nothing a gate can stand for.
      {"import \"pe\" rule r { condition: pe.is_pe == 0 }", false},
      {"import \"pe\" rule r { condition: not (pe.is_dll() or filesize > 1000) }", false},
      {"import \"pe\" rule r { strings: $a = /needle/ condition: not $a at pe.entry_point }", false},
      {"import \"pe\" rule r { condition: pe.MACHINE_I386 == 0x14c }", false},
      {"rule r { strings: $a = /ne+dle/ condition: $a or uint16(0) == 0x5a4d }", false},
  };
  const std::vector<std::string> objects = {"", "needle", "MZ needle", PeHeader(), PeHeader(0x50),
                                            PeHeader() + "needle", std::string(400, 'x')};
  for (const auto& r : rules) {
    SCOPED_TRACE(r.rule);
    std::optional<SourceFile> file = ReadRuleSource(r.rule);
    ASSERT_TRUE(file && file->rules.size() == 1);
    const std::optional<ConditionProgram> gate = CompileGate(file->rules[0]);
    ASSERT_EQ(gate.has_value(), r.gated);
    if (!gate) continue;
    bool ruledOut = false;
    for (size_t i = 0; i < objects.size(); ++i) {
      SCOPED_TRACE(i);
      const auto* data = reinterpret_cast<const uint8_t*>(objects[i].data());
      const ConditionFacts facts{data, objects[i].size(), nullptr, 0};
      if (EvaluateCondition(gate->ops.data(), gate->ops.data() + gate->ops.size(), facts)) continue;
      ruledOut = true;
      EXPECT_FALSE(LibyaraMatches(r.rule, objects[i]));
    }
    EXPECT_TRUE(ruledOut);
  }
}

}  // namespace
}  // namespace morvex

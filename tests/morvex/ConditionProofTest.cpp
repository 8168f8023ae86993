// Reading rule texts: which strings a condition proves, and the literals of each string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvex/firstpass/ConditionProof.h"
#include "morvex/firstpass/HyperscanPatterns.h"
#include "morvex/firstpass/RuleSource.h"
#include "morvex/firstpass/StringLiterals.h"

namespace morvex {
namespace {

// The clauses that the rule's condition proves, as string ids ("$a $b & $c": $a or $b, and
// $c), "always" when it proves none.
std::string Proof(const std::string& ruleText) {
  std::optional<SourceFile> file = ReadRuleSource(ruleText);
  if (!file || file->rules.size() != 1) return "unreadable";
  const SourceRule& rule = file->rules[0];
  std::vector<size_t> shortest;
  for (const SourceString& s : rule.strings) shortest.push_back(ShortestLiteral(LiteralsOf(s)));
  std::optional<StringClauses> clauses = NeededStrings(rule, shortest);
  if (!clauses) return "always";
  std::string text;
  for (const std::vector<size_t>& clause : *clauses) {
    if (!text.empty()) text += " & ";
    std::string ids;
    for (size_t i : clause) ids += (ids.empty() ? "$" : " $") + rule.strings[i].id;
    text += ids;
  }
  return text;
}

TEST(ConditionProof, ProvesOnlyConditionsThatNeedAString) {
  const std::string strings =
      "strings: $a = \"alpha\" $b = { 01 02 03 } $c = \"gamma\" $r = /[0-9]+\\s/ wide "
      "$x = \"xored\" xor $n = { ?? 4? }\n";
  const struct {
    const char* condition;
    const char* expected;
  } cases[] = {
      {"$a", "$a"},
      {"any of them", "always"},  // $r, $x and $n have no literal
      {"any of ($a, $b)", "$a $b"},
      {"any of ($a, $r)", "always"},
      {"2 of ($a, $b, $r)", "$a $b"},  // one string without a literal cannot make two
      {"2 of them", "always"},
      {"4 of them", "$a $b $c"},
      {"all of ($a, $r)", "$a"},
      {"0 of them", "always"},
      {"none of them", "always"},
      {"$a at 0", "$a"},
      {"$a at filesize - 64 and uint32(filesize - 48) == filesize - 64", "$a"},
      {"$a in (0..100)", "$a"},
      {"#a > 0", "$a"},
      {"#a >= 2", "$a"},
      {"0 < #b", "$b"},
      {"#a == 0", "always"},
      {"#a < 3", "always"},
      {"#a != 1", "always"},
      {"#a in (0..10) > 0", "$a"},
      {"$a or $b", "$a $b"},
      {"$a or filesize < 10", "always"},
      {"$a and filesize < 10", "$a"},
      {"filesize < 10 and ($a or #b > 1)", "$a $b"},
      // Each side of 'and' is a clause of its own: both must have a literal found.
      {"$a and $b", "$a & $b"},
      {"$a and ($b or $c)", "$a & $b $c"},
      // Of 'or', one clause of each side joined: the one with the longer literals.
      {"($a and $b) or $c", "$a $c"},
      {"for any of ($a, $b) : ($ and $c)", "$a $b & $c"},
      {"not $a", "always"},
      {"not $a and $c", "$c"},
      {"not ($a or $b)", "always"},
      {"not filesize > 10 or $a", "always"},
      {"filesize == 3", "always"},
      {"uint16(0) == 0x5A4D and ($a)", "$a"},
      {"($a) and (true)", "$a"},
      {"$r", "always"},
      {"$x", "always"},
      {"$n", "always"},
      {"for any of ($a, $b) : ($ at 0)", "$a $b"},
      {"for all of ($a, $c) : ($)", "$a"},  // either one will do; the first of equals
      // Of k strings that must match among n with literals, any n - k + 1 hold one of them:
      // sorted longest first, each window of n - k + 1 from the first k on is a clause.
      {"all of ($a, $b, $c)", "$a & $c & $b"},
      {"2 of ($a, $b, $c)", "$a $c & $b $c"},
      {"3 of ($a, $b, $c, $r)", "$a $c & $b $c"},  // $r may be one of the three
      {"3 of ($a, $b, $r)", "$a & $b"},
      {"all of ($b, $r, $x)", "$b"},
      {"any of ($b, $c) and all of ($a, $b)", "$b $c & $a & $b"},
      {"for all of ($b, $c) : ($ at 0)", "$c"},
      {"for 2 of ($a, $b, $c) : (# > 1)", "$a $c"},
      {"for all of ($a, $b) : ($ at 0 or $c)", "$a $c"},
      {"for any of ($a, $b) : (filesize > 2 or $)", "always"},
      {"for any of ($a, $r) : ($ at 0)", "always"},
      {"for any of ($a, $b) : (filesize > 2)", "always"},
      {"for any i in (1..3) : ($a at i)", "$a"},
      {"for all i in (1..#a) : (@a[i] > 0)", "always"},  // true when $a is absent
      {"for all i in (1..3) : ($a at i)", "always"},
      {"for any i in (1..#a) : (@a[i] > 5)", "always"},
      {"$a and filesize \\ 2 > 1", "$a"},
      // The external variables prove nothing: a rule that may match by them alone runs always.
      {"filename == \"a.exe\"", "always"},
      {"$a or filetype == \"EXE\"", "always"},
      {"extension == \".exe\" and $a", "$a"},
      {"owner contains \"adm\" and #b > 2", "$b"},
      {"\"x/y\" matches /x\\/y|c{2}/ and $c", "$c"},
      {"any of ($a*)", "$a"},
      {"$a at 0 == true", "always"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Proof("rule t { " + strings + "condition: " + c.condition + " }"), c.expected);
  }
}

TEST(ConditionProof, RulesThatNameOtherRulesNeedTheirOwnStrings) {
  const std::string text = R"(
private rule helper { strings: $h = "helper" condition: $h }
rule user { condition: helper }
rule both { strings: $a = "alpha" condition: helper and $a }
)";
  std::optional<SourceFile> file = ReadRuleSource(text);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->rules.size(), 3u);
  EXPECT_TRUE(file->rules[0].isPrivate);
  EXPECT_FALSE(NeededStrings(file->rules[1], {}));
  EXPECT_TRUE(NeededStrings(file->rules[2], {5}));
}

// Comments, braces in texts and regular expressions, tags, metadata, imports and rule texts.
TEST(RuleSource, ReadsWhatLibyaraAccepts) {
  const std::string text = R"(import "math"
/* rule fake { condition: true } */
// rule fake2 { }
global private rule first : tag1 tag2 {
  meta:
    note = "a } in a text { and \" quote"
    count = -5
    flag = true
  strings:
    $a = "esc\"aped\\ \x41\t" nocase wide ascii fullword private
    $b = { 4D 5A /* } */ ?? [2-4] ( 01 | 02 03 ) // }
           90 }
    $c = /a\/b}{2}/is
    $d = "x" xor(1-2)
    $e = "y" base64("!@#$%^&*(){}[].,|ABCDEFGHIJ\x09LMNOPQRSTUVWXYZabcdefghijklmnopqrstu")
    $ = "anonymous"
  condition:
    any of them and "a}b" matches /}{/ // }
}
rule second { condition: true }
)";
  std::optional<SourceFile> file = ReadRuleSource(text);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->imports, std::vector<std::string>{"import \"math\""});
  ASSERT_EQ(file->rules.size(), 2u);
  const SourceRule& first = file->rules[0];
  EXPECT_EQ(first.identifier, "first");
  EXPECT_TRUE(first.global);
  EXPECT_TRUE(first.isPrivate);
  ASSERT_EQ(first.strings.size(), 6u);
  EXPECT_EQ(first.strings[0].value, "esc\"aped\\ A\t");
  EXPECT_TRUE(first.strings[0].nocase && first.strings[0].wide && first.strings[0].ascii);
  EXPECT_EQ(first.strings[1].kind, SourceString::Kind::Hex);
  EXPECT_EQ(first.strings[2].kind, SourceString::Kind::Regex);
  EXPECT_TRUE(first.strings[3].encoded);
  EXPECT_TRUE(first.strings[4].encoded);
  EXPECT_EQ(first.strings[5].id, "");
  EXPECT_EQ(text.substr(first.begin, 6), "global");
  EXPECT_EQ(text[first.end - 1], '}');
  EXPECT_EQ(text.substr(file->rules[1].begin, file->rules[1].end - file->rules[1].begin),
            "rule second { condition: true }");
}

TEST(RuleSource, RefusesWhatItDoesNotKnow) {
  for (const char* text : {
           "rule a { condition: true",                        // no end
           "rule a { strings: $a = \"x\\q\" condition: $a }",  // unknown escape
           "include \"other.yar\" rule a { condition: true }",
           "rule a { condition: true } /* open",
           "rule a { condition: ` }",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadRuleSource(text));
  }
}

std::string Widen(const std::string& s) {
  std::string wide;
  for (char c : s) wide += std::string{c, '\0'};
  return wide;
}

TEST(StringLiterals, LiteralsOfEachKindOfString) {
  auto literals = [](const char* strings) {
    std::optional<SourceFile> file =
        ReadRuleSource(std::string("rule t { strings: $s = ") + strings + " condition: $s }");
    EXPECT_TRUE(file);
    return file ? LiteralsOf(file->rules[0].strings[0]) : std::vector<Literal>{};
  };
  using L = std::vector<Literal>;
  const std::string wideAb("a\0b\0", 4);
  EXPECT_EQ(literals("\"ab\""), (L{{"ab", false}}));
  EXPECT_EQ(literals("\"ab\" nocase"), (L{{"ab", true}}));
  EXPECT_EQ(literals("\"ab\" wide"), (L{{wideAb, false}}));
  EXPECT_EQ(literals("\"ab\" wide ascii nocase"), (L{{"ab", true}, {wideAb, true}}));
  EXPECT_EQ(literals("\"a\\x00\\\"\""), (L{{std::string("a\0\"", 3), false}}));
  EXPECT_EQ(literals("\"ab\" xor"), L{});
  EXPECT_EQ(literals("\"ab\" base64wide"), L{});
  // Regular expressions: the longest run that every match holds, read conservatively; where it
  // has one to three bytes, the expression itself as a pattern (wide ones keep the run).
  EXPECT_EQ(literals("/head[0-9a-f]{4,8}tails/"), (L{{"tails", false}}));
  EXPECT_EQ(literals("/ab?cde+fg/ wide"), (L{{Widen("cde"), false}}));
  EXPECT_EQ(literals("/ab?cde+fg/"), (L{{"\\x61\\x62?\\x63\\x64\\x65+\\x66\\x67", false, true}}));
  EXPECT_EQ(literals("/x*Golf(ing)?\\.Hotel/i wide"), (L{{Widen(".Hotel"), true}}));
  EXPECT_EQ(literals("/\\x41\\x00\\/b\\d.c{2}/"), (L{{std::string("A\0/b", 4), false}}));
  EXPECT_EQ(literals("/abc{0,1}?d/ wide"), (L{{Widen("ab"), false}}));
  // Without a run, only a pattern whose matches have eight bytes or more.
  EXPECT_EQ(literals("/x[a-f]{2}|yz/i"), L{});
  EXPECT_EQ(literals("/[0-9a-f]{8}|z{9}/"), (L{{"[\\x30-\\x39\\x61-\\x66]{8}|\\x7a{9}", false, true}}));
  EXPECT_EQ(literals("/(xy|z)[a-f]+qr/i"), (L{{"(\\x78\\x79|\\x7a)[\\x61-\\x66]+\\x71\\x72", true, true}}));
  EXPECT_EQ(literals("/[]abc]def/"), L{});
  EXPECT_EQ(literals("/\\d+\\s\\w/"), L{});
  EXPECT_EQ(literals("/^\\bword\\b$/"), (L{{"word", false}}));
  // The longest run of whole bytes outside alternatives; where it is shorter than four bytes,
  // the whole string as a pattern.
  EXPECT_EQ(literals("{ 01 02 ?? 03 04 05 09 [1-2] 06 }"), (L{{"\x03\x04\x05\x09", false}}));
  EXPECT_EQ(literals("{ 01 ( 02 03 04 05 06 | 06 ) 07 08 09 0a 0b }"), (L{{"\x07\x08\x09\x0a\x0b", false}}));
  EXPECT_EQ(literals("{ 01 02 ?? 03 04 05 [1-2] 06 }"),
            (L{{"\\x01\\x02.\\x03\\x04\\x05.{1,2}\\x06", false, true}}));
  EXPECT_EQ(literals("{ 01 ( 02 03 | 04 [2-] ) 07 [-] 08 }"),
            (L{{"\\x01(\\x02\\x03|\\x04.{2,})\\x07.{0,}\\x08", false, true}}));
  EXPECT_EQ(literals("{ 0a 1? 2b 3c ?d }"),
            (L{{"\\x0a[\\x10-\\x1f]\\x2b\\x3c[\\x0d\\x1d\\x2d\\x3d\\x4d\\x5d\\x6d\\x7d\\x8d\\x9d\\xad\\xbd\\xcd\\xdd\\xed\\xfd]", false, true}}));
  EXPECT_EQ(literals("{ 00 00 00 }"), (L{{"\\x00\\x00\\x00", false, true}}));
  // Nothing this writer is unsure of: the run stays.
  EXPECT_EQ(literals("{ 0a [33] 0b 0c }"), (L{{"\x0b\x0c", false}}));
  EXPECT_EQ(literals("{ ?? 1? [1-3] ?2 }"), L{});
}

// Each expression as Hyperscan is given it: a pattern that matches wherever libyara's does,
// or none where the writer cannot be sure.
TEST(RegexPattern, WritesWhatLibyaraMeansOrNothing) {
  const struct {
    const char* regex;
    const char* pattern;  // nullptr: no pattern
  } cases[] = {
      {"a.b", "\\x61.\\x62"},
      {"\\d{2,}x", "[0-9]{2,}\\x78"},
      {"\\w\\W\\s\\S", "[a-zA-Z0-9_][^a-zA-Z0-9_][\\x09\\x0a\\x0b\\x0c\\x0d\\x20][^\\x09\\x0a\\x0b\\x0c\\x0d\\x20]"},
      {"x{,3}y", "\\x78{0,3}\\x79"},  // libyara's {,m}
      {"x{2}y{1,4}?", "\\x78{2}\\x79{1,4}?"},
      {"[a-f0-9]{8}", "[\\x61-\\x66\\x30-\\x39]{8}"},
      {"[-a\\d]z", "[\\x2d\\x610-9]\\x7a"},
      {"[^a\\x00-\\x1f]q", "[^\\x61\\x00-\\x1f]\\x71"},
      {"\\bword\\b", "\\x77\\x6f\\x72\\x64"},  // boundaries left out
      {"\\\\x[0-9a-f]{2}", "\\x5c\\x78[\\x30-\\x39\\x61-\\x66]{2}"},
      {"(ab|c)+\\.\\/\\t", "(\\x61\\x62|\\x63)+\\x2e\\x2f\\x09"},
      {"^start", nullptr},   // anchors
      {"end$", nullptr},
      {"(?:ab)", nullptr},
      {"[]a]", nullptr},     // read differently by different readers
      {"[a-c-e]", nullptr},
      {"[\\d-z]", nullptr},
      {"[a-\\d]", nullptr},
      {"a\\qb", nullptr},  // unknown escape
      {"x{2,y}", nullptr},
      {"x{3,2}", nullptr},
      {"ab.{0,33}c", nullptr},  // a long counted repeat
      {"ab.{0,32}c", "\\x61\\x62.{0,32}\\x63"},
      {"a*", nullptr},       // may match no byte
      {"(ab", nullptr},
      {"ab)", nullptr},
      {"[ab", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.regex);
    const std::optional<std::string> pattern = HyperscanPattern(c.regex, false);
    if (c.pattern) {
      EXPECT_EQ(pattern.value_or("(none)"), c.pattern);
    } else {
      EXPECT_FALSE(pattern) << *pattern;
    }
  }
}

}  // namespace
}  // namespace morvex

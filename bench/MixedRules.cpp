/*
 * Generates a synthetic YARA-style rule collection. It mixes module conditions (PE signatures,
 * import hashes, sections, ELF fields), encoded strings, regular expressions, counts, offsets and
 * header or entropy checks with the ordinary string rules of RuleGenerator. Each MixedRule carries
 * its text and, for most categories, recipes: a carrier kind, size bounds, PE or ELF properties
 * and byte plants that a generated file needs in order to match. Generate calls each category
 * maker a fixed number of times, appends the ordinary rules and shuffles everything.
 * BackgroundImportSets builds import sets for unplanted files that differ from every rule's set.
 */
#include "MixedRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "RuleGenerator.h"

namespace vyrbench {

namespace {

// 62 characters, which is the bound Word passes to below().
const char* const kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const char* const kLowerDigits = "abcdefghijklmnopqrstuvwxyz0123456789";

// The dlls and functions that programs commonly import.
const std::vector<ImportedDll> kCatalog = {
    {"kernel32.dll", {"GetProcAddress", "LoadLibraryA", "VirtualAlloc", "VirtualProtect", "CreateFileW",
                      "ReadFile", "WriteFile", "CloseHandle", "GetModuleHandleA", "ExitProcess", "Sleep",
                      "GetTickCount", "CreateThread", "WaitForSingleObject", "HeapAlloc", "HeapFree",
                      "GetLastError", "CreateProcessA", "WinExec", "GetTempPathA"}},
    {"user32.dll", {"MessageBoxA", "GetWindowTextA", "FindWindowA", "SetWindowsHookExA",
                    "GetAsyncKeyState", "ShowWindow", "GetForegroundWindow"}},
    {"advapi32.dll", {"RegOpenKeyExA", "RegSetValueExA", "RegCloseKey", "OpenProcessToken",
                      "AdjustTokenPrivileges", "CryptAcquireContextA", "CryptEncrypt"}},
    {"ws2_32.dll", {"WSAStartup", "socket", "connect", "send", "recv", "gethostbyname", "closesocket"}},
    {"wininet.dll", {"InternetOpenA", "InternetOpenUrlA", "InternetReadFile", "HttpSendRequestA",
                     "InternetCloseHandle"}},
    {"shell32.dll", {"ShellExecuteA", "SHGetFolderPathA", "ShellExecuteExW"}},
    {"ntdll.dll", {"NtQueryInformationProcess", "RtlDecompressBuffer", "NtUnmapViewOfSection"}},
    {"gdi32.dll", {"CreateCompatibleDC", "BitBlt", "SelectObject", "DeleteObject"}},
};
// Every background import set imports this, and no rule's set does: unplanted files never meet
// an import hash rule.
const ImportedDll kBackgroundMark = {"msvcrt.dll", {"__getmainargs", "_initterm", "exit", "malloc", "free"}};

const char* const kIssuers[] = {"Sectigo RSA Code Signing CA", "DigiCert SHA2 Assured ID Code Signing CA",
                                "GlobalSign CodeSigning CA - SHA256 - G3", "Certum Code Signing CA SHA2",
                                "COMODO RSA Code Signing CA", "Sectigo Public Code Signing CA R36"};
const char* const kCompanySuffixes[] = {"LLC", "Ltd", "LIMITED", "s.r.o.", "Inc.", "OOO", "GmbH"};

struct Common {
  const char* source;
  const char* sample;
  bool wide = false;
};
// Literals that most files of a disk hold somewhere: generic rules pair them with a rare one.
const Common kCommon[] = {
    {"\"http://\"", "http://"},
    {"\"https://\"", "https://"},
    {"\"kernel32.dll\" nocase", "KERNEL32.dll"},
    {"\"GetProcAddress\"", "GetProcAddress"},
    {"\"LoadLibraryA\"", "LoadLibraryA"},
    {"\"VirtualAlloc\"", "VirtualAlloc"},
    {"\"user32.dll\" nocase", "USER32.dll"},
    {"\"cmd.exe\" nocase", "cmd.exe"},
    {"\"Mozilla/5.0\"", "Mozilla/5.0"},
    {"\"User-Agent\"", "User-Agent"},
    {"\"Content-Type\"", "Content-Type"},
    {"\"GLIBC_2.\"", "GLIBC_2."},
    {"\"libc.so.6\"", "libc.so.6"},
    {"\"__libc_start_main\"", "__libc_start_main"},
    {"\"/bin/sh\"", "/bin/sh"},
    {"\"/usr/lib/\"", "/usr/lib/"},
    {"\"This program cannot be run in DOS mode\"", "This program cannot be run in DOS mode"},
    {"\"127.0.0.1\"", "127.0.0.1"},
    {"\"<html\" nocase", "<HTML"},
    {"\"<script\" nocase", "<script"},
    {"\"password\" nocase", "Password"},
    {"\"function\"", "function"},
    {"\"return\"", "return"},
    {"\"error\" nocase", "Error"},
    {"\"GET /\"", "GET /"},
    {"\".com/\"", ".com/"},
    {"\"www.\"", "www."},
    {"\"http://\" wide", "http://", true},
    {"\"GetProcAddress\" ascii wide", "GetProcAddress", true},
    {"/[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}/", "10.20.30.40"},
    {"/[a-z0-9]{3,16}\\.(com|net|org|ru|io)\\//", "example.net/"},
    {"/[A-Za-z0-9+\\/]{16}==/", "QUJDREVGR0hJSktMTU5P=="},
};

// Copies the characters as bytes, with no terminator.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Follows each byte with a zero, the UTF-16LE form of ASCII text. For example, "ab" becomes 61 00
// 62 00.
std::vector<uint8_t> Widen(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  for (uint8_t b : bytes) out.push_back(b), out.push_back(0);
  return out;
}

// Standard base64 with = padding. Each full group of 3 bytes gives 4 characters; 2 leftover bytes
// give 3 characters and "=", and 1 leftover byte gives 2 characters and "==". Empty input gives an
// empty string.
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes are promoted to int before shifting, so the 16-bit shift keeps the first byte's
    // bits.
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += kTable[(v >> (6 * k)) & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = bytes[i] << 16;
    out += kTable[(v >> 18) & 63], out += kTable[(v >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kTable[(v >> 18) & 63], out += kTable[(v >> 12) & 63], out += kTable[(v >> 6) & 63], out += "=";
  }
  return out;
}

// Two upper-case hex digits. The 4-byte buffer leaves room for the terminator.
std::string Hex2(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

// Each plant gets offset -1, the value used in this file for plants without a fixed place, as
// opposed to the explicit offsets in CountOffset and the 0 used for ordinary at-zero plants.
Recipe Anywhere(std::vector<std::vector<uint8_t>> plants, Carrier carrier = Carrier::Any) {
  Recipe r;
  r.carrier = carrier;
  for (auto& p : plants) r.plants.push_back(MixedPlant{std::move(p), -1});
  return r;
}

}  // namespace

// kernel32.dll is always included, and each other catalog dll is included with 45% chance. Each
// function is kept with 40% chance, and a dll left with none keeps its first function. The msvcrt
// mark is appended last, and the rules' sets are drawn only from kCatalog, which lacks it.
std::vector<ImportSet> BackgroundImportSets(Random& rng, int count) {
  std::vector<ImportSet> sets;
  for (int n = 0; n < count; ++n) {
    ImportSet set;
    for (const ImportedDll& dll : kCatalog) {
      if (!rng.percent(dll.name == "kernel32.dll" ? 100 : 45)) continue;
      ImportedDll chosen{dll.name, {}};
      for (const std::string& f : dll.functions)
        if (rng.percent(40)) chosen.functions.push_back(f);
      if (chosen.functions.empty()) chosen.functions.push_back(dll.functions[0]);
      set.push_back(std::move(chosen));
    }
    set.push_back(kBackgroundMark);
    sets.push_back(std::move(set));
  }
  return sets;
}

// Returns random alphanumeric text with a length chosen by rng_.between(minLen, maxLen). It
// contains no quotes or backslashes, so it can go into rule literals without escaping.
std::string MixedRuleGenerator::Word(size_t minLen, size_t maxLen) {
  const size_t len = rng_.between(minLen, maxLen);
  std::string out;
  for (size_t i = 0; i < len; ++i) out += kAlnum[rng_.below(62)];
  return out;
}

// The source is the word in quotes, and the sample is exactly the bytes that literal matches.
MixedRuleGenerator::Str MixedRuleGenerator::RareText(size_t minLen, size_t maxLen) {
  const std::string word = Word(minLen, maxLen);
  return {"\"" + word + "\"", Bytes(word)};
}

// Draws 8 to 14 random bytes and writes them as a hex string of the form { 4F A0 ... }, with the
// same bytes as the sample.
MixedRuleGenerator::Str MixedRuleGenerator::RareHex() {
  Str s{"{", {}};
  const size_t n = rng_.between(8, 14);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = rng_.byte();
    s.source += " " + Hex2(b);
    s.sample.push_back(b);
  }
  s.source += " }";
  return s;
}

// A rare text with one of the modifiers that the first pass cannot or can only partly use.
MixedRuleGenerator::Str MixedRuleGenerator::Encoded() {
  const std::string word = Word(10, 16);
  const std::vector<uint8_t> plain = Bytes(word);
  Str s{"\"" + word + "\"", {}};
  // The key is never 0, which would leave the xored sample equal to the plain word.
  const uint8_t key = static_cast<uint8_t>(rng_.between(1, 255));
  auto xored = [&](std::vector<uint8_t> bytes) {
    for (uint8_t& b : bytes) b ^= key;
    return bytes;
  };
  // Shares as in public collections: wide and nocase are common, xor and base64 much rarer.
  const uint64_t roll = rng_.below(100);
  // Cumulative thresholds on a roll from 0 to 99 give: xor 6%, xor with a key range 4%, xor wide
  // 3%, base64 7%, base64wide 4%, wide 26%, nocase 25%, ascii wide 13%, wide ascii nocase 12%.
  const int kind = roll < 6 ? 0 : roll < 10 ? 1 : roll < 13 ? 2 : roll < 20 ? 3 : roll < 24 ? 4
                 : roll < 50 ? 5 : roll < 75 ? 6 : roll < 88 ? 7 : 8;
  switch (kind) {
    case 0: s.source += " xor"; s.sample = xored(plain); break;
    case 1: s.source += " xor(0x01-0xff)"; s.sample = xored(plain); break;
    case 2: s.source += " xor wide"; s.sample = xored(Widen(plain)); break;
    case 3: s.source += " base64"; s.sample = Bytes(Base64(plain)); break;
    case 4: s.source += " base64wide"; s.sample = Widen(Bytes(Base64(plain))); break;
    case 5: s.source += " wide"; s.sample = Widen(plain); break;
    case 6: {
      s.source += " nocase";
      std::string mixed = word;
      for (char& c : mixed)
        if (rng_.percent(50)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      s.sample = Bytes(mixed);
      break;
    }
    // Either form satisfies "ascii wide", so only one of them is planted.
    case 7: s.source += " ascii wide"; s.sample = rng_.percent(50) ? Widen(plain) : plain; break;
    default: {
      s.source += " wide ascii nocase";
      std::string upper = word;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // An upper-cased, widened copy of the word meets all three modifiers at once.
      s.sample = Widen(Bytes(upper));
      break;
    }
  }
  return s;
}

ImportSet MixedRuleGenerator::RuleImportSet() {
  ImportSet set;
  const size_t dlls = rng_.between(2, 4);
  std::vector<size_t> order;
  for (size_t i = 0; i < kCatalog.size(); ++i) order.push_back(i);
  // Fisher–Yates shuffle of the catalog indexes.
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng_.below(i)]);
  for (size_t d = 0; d < dlls; ++d) {
    const ImportedDll& dll = kCatalog[order[d]];
    ImportedDll chosen{dll.name, {}};
    for (const std::string& f : dll.functions)
      if (rng_.percent(35)) chosen.functions.push_back(f);
    if (chosen.functions.empty()) chosen.functions.push_back(dll.functions[rng_.below(dll.functions.size())]);
    set.push_back(std::move(chosen));
  }
  return set;
}

MixedRule MixedRuleGenerator::Make(const std::string& category,
                                   const std::vector<std::pair<std::string, Str>>& strings,
                                   const std::string& condition) {
  char id[48];
  // next_ is incremented once per rule, and the meta name reuses next_ - 1, so the identifier and
  // the name carry the same number. For example, next_ 7 with category Cert gives Mixed_Cert_00007
  // and Mixed.Cert.7.
  std::snprintf(id, sizeof id, "Mixed_%s_%05d", category.c_str(), next_++);
  MixedRule rule;
  rule.identifier = id;
  rule.category = category;
  rule.text = "rule " + rule.identifier + "\n{\n  meta:\n    name = \"Mixed." + category + "." +
              std::to_string(next_ - 1) + "\"\n    kind = \"virus\"\n";
  // Rules without strings get no strings section, only meta and condition.
  if (!strings.empty()) {
    rule.text += "  strings:\n";
    for (const auto& [name, s] : strings) rule.text += "    $" + name + " = " + s.source + "\n";
  }
  rule.text += "  condition:\n    " + condition + "\n}\n\n";
  return rule;
}

// Builds a 16-byte serial as lower-case hex pairs joined by colons, such as 0a:ff:... The rule
// gets no recipe, so no generated file is meant to match it.
MixedRule MixedRuleGenerator::CertBlocklist() {
  std::string serial;
  for (int i = 0; i < 16; ++i) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", rng_.byte());
    serial += (i ? ":" : "") + std::string(text);
  }
  std::string condition = "uint16(0) == 0x5A4D and\n    for any i in (0 .. pe.number_of_signatures) : (\n"
                          "      pe.signatures[i].issuer contains \"" +
                          std::string(kIssuers[rng_.below(std::size(kIssuers))]) + "\" and\n";
  // With 40% chance, a subject clause naming a random company is added before the serial check.
  if (rng_.percent(40))
    condition += "      pe.signatures[i].subject contains \"" + Word(6, 12) + " " +
                 kCompanySuffixes[rng_.below(std::size(kCompanySuffixes))] + "\" and\n";
  condition += "      pe.signatures[i].serial == \"" + serial + "\"\n    )";
  return Make("Cert", {}, condition);
}

MixedRule MixedRuleGenerator::ImportHash() {
  const ImportSet set = RuleImportSet();
  const unsigned kind = static_cast<unsigned>(rng_.below(100));
  Recipe recipe;
  recipe.carrier = Carrier::Pe;
  recipe.pe.replaceImports = true;
  recipe.pe.imports = set;
  // With 55% chance the import hash stands alone, with 25% it comes with an exact section count,
  // and with 20% either of two import sets matches.
  if (kind < 55) {
    MixedRule rule = Make("Imphash", {}, "pe.imphash() == \"" + vyrbench::ImportHash(set) + "\"");
    rule.recipes.push_back(recipe);
    return rule;
  }
  if (kind < 80) {
    const int sections = static_cast<int>(rng_.between(3, 8));
    MixedRule rule = Make("Imphash", {}, "pe.imphash() == \"" + vyrbench::ImportHash(set) +
                                             "\" and pe.number_of_sections == " + std::to_string(sections));
    recipe.pe.sectionCount = sections;
    rule.recipes.push_back(recipe);
    return rule;
  }
  const ImportSet other = RuleImportSet();
  MixedRule rule = Make("Imphash", {}, "pe.imphash() == \"" + vyrbench::ImportHash(set) +
                                           "\" or\n    pe.imphash() == \"" + vyrbench::ImportHash(other) + "\"");
  rule.recipes.push_back(recipe);
  // The first recipe was pushed as a copy, so swapping the imports here changes only the second
  // recipe, one per alternative of the "or".
  recipe.pe.imports = other;
  rule.recipes.push_back(recipe);
  return rule;
}

MixedRule MixedRuleGenerator::PeModule() {
  Recipe recipe;
  recipe.carrier = Carrier::Pe;
  const std::string rareDll = Word(5, 8) + ".dll";
  const std::string rareFunction = Word(8, 16);
  // Four PE-property variants, each with a 25% chance. Each variant pairs its condition with the
  // matching recipe fields.
  switch (rng_.below(4)) {
    case 0: {
      const ImportedDll& k32 = kCatalog[0];
      const std::string common = k32.functions[rng_.below(k32.functions.size())];
      MixedRule rule = Make("PeModule", {}, "pe.imports(\"kernel32.dll\", \"" + common +
                                                "\") and pe.imports(\"" + rareDll + "\", \"" +
                                                rareFunction + "\")");
      // One common kernel32 import plus an import from a made-up dll. The condition requires both,
      // so only planted files match.
      recipe.pe.extraImports = {{"kernel32.dll", common}, {rareDll, rareFunction}};
      rule.recipes.push_back(recipe);
      return rule;
    }
    case 1: {
      const int sections = static_cast<int>(rng_.between(3, 9));
      const std::string name = "." + Word(4, 6);
      MixedRule rule = Make("PeModule", {}, "pe.number_of_sections == " + std::to_string(sections) +
                                                " and\n    for any s in pe.sections : (s.name == \"" +
                                                name + "\")");
      recipe.pe.sectionCount = sections;
      recipe.pe.sectionName = name;
      rule.recipes.push_back(recipe);
      return rule;
    }
    case 2: {
      const uint32_t stamp = static_cast<uint32_t>(rng_.between(0x50000000u, 0x67000000u));
      char text[16];
      // Printed as eight hex digits, the same value that is stored in the recipe's timestamp.
      std::snprintf(text, sizeof text, "0x%08X", stamp);
      MixedRule rule = Make("PeModule", {}, std::string("pe.timestamp == ") + text +
                                                " and pe.number_of_sections >= 3");
      recipe.pe.timestamp = stamp;
      recipe.pe.minSections = 3;
      rule.recipes.push_back(recipe);
      return rule;
    }
    default: {
      MixedRule rule = Make("PeModule", {}, "pe.is_dll() and pe.imports(\"" + rareDll + "\", \"" +
                                                rareFunction + "\")");
      recipe.pe.dll = true;
      recipe.pe.extraImports = {{rareDll, rareFunction}};
      rule.recipes.push_back(recipe);
      return rule;
    }
  }
}

MixedRule MixedRuleGenerator::ImportHashOrStrings() {
  const ImportSet set = RuleImportSet();
  const Str a0 = RareText(), a1 = RareHex();
  Str a2 = RareText();
  a2.source += " wide";
  a2.sample = Widen(a2.sample);
  // Two ways to match: the exact import set, or any two of the three strings.
  MixedRule rule = Make("ImphashOr", {{"a0", a0}, {"a1", a1}, {"a2", a2}},
                        "pe.imphash() == \"" + vyrbench::ImportHash(set) + "\" or 2 of ($a*)");
  Recipe byImports;
  byImports.carrier = Carrier::Pe;
  byImports.pe.replaceImports = true;
  byImports.pe.imports = set;
  rule.recipes.push_back(byImports);
  // The string recipe plants a0 and the widened a2 and leaves a1 out, which is still two of ($a*).
  rule.recipes.push_back(Anywhere({a0.sample, a2.sample}));
  return rule;
}

MixedRule MixedRuleGenerator::Negation() {
  const Str a = RareText(), b = RareText();
  switch (rng_.below(4)) {
    case 0: {
      // b is never planted, so "not $b" holds in planted files. The Pe carrier satisfies the MZ
      // check.
      MixedRule rule = Make("Not", {{"a", a}, {"b", b}}, "uint16(0) == 0x5A4D and $a and not $b");
      rule.recipes.push_back(Anywhere({a.sample}, Carrier::Pe));
      return rule;
    }
    case 1: {
      const Str x1 = RareHex(), x2 = RareText();
      // b is reused as x0. None of the $x strings are planted, so "none of ($x*)" holds.
      MixedRule rule = Make("Not", {{"a", a}, {"x0", b}, {"x1", x1}, {"x2", x2}}, "$a and none of ($x*)");
      rule.recipes.push_back(Anywhere({a.sample}));
      return rule;
    }
    case 2: {
      MixedRule rule = Make("Not", {{"a", a}}, "not pe.is_dll() and pe.number_of_sections > 2 and $a");
      Recipe r = Anywhere({a.sample}, Carrier::Pe);
      r.pe.notDll = true;
      r.pe.minSections = 3;
      rule.recipes.push_back(r);
      return rule;
    }
    default: {
      MixedRule rule = Make("Not", {{"a", a}, {"b", b}}, "$a and not $b and filesize < 512KB");
      Recipe r = Anywhere({a.sample});
      // filesize < 512KB allows at most 524287 bytes.
      r.maxSize = 512 * 1024 - 1;
      rule.recipes.push_back(r);
      return rule;
    }
  }
}

// Regular expressions without a literal of more than a few bytes; with `alone` (no other string
// in the rule) none that programs' import names match. One in 50 has no atom at all (collections that filter out slow rules have few).
MixedRuleGenerator::Str RegexWithoutLiteral(Random& rng, bool alone) {
  // Builds n characters, each taken at random from the given alphabet.
  auto pick = [&](const char* alphabet, size_t n) {
    const size_t size = std::char_traits<char>::length(alphabet);
    std::string out;
    for (size_t i = 0; i < n; ++i) out += alphabet[rng.below(size)];
    return out;
  };
  const uint64_t roll = rng.below(100);
  // Roll 0 selects case 1 and roll 1 selects case 2. When alone, rolls 2–54 select case 3 and the
  // rest case 5, so cases 0 and 4 never appear. Otherwise 3 + roll % 4 gives 3 to 6, and 6 maps to
  // case 0. For example, roll 43 gives 6 and therefore case 0.
  const int kind = roll < 1 ? 1 : roll < 2 ? 2 : alone ? (roll < 55 ? 3 : 5) : 3 + static_cast<int>(roll % 4);
  switch (kind == 6 ? 0 : kind) {
    case 0: {
      const size_t n = rng.between(6, 10);
      const char* exts[] = {"exe", "dll", "scr"};
      return {"/[a-z0-9]{" + std::to_string(n) + "}\\.(exe|dll|scr)/",
              Bytes(pick(kLowerDigits, n) + "." + exts[rng.below(3)])};
    }
    case 1:
      return {"/[A-Z]{2}[0-9]{4}[a-z]{2}[0-9]/",
              Bytes(pick("QWXZ", 2) + pick("0123456789", 4) + pick("qxz", 2) + pick("0123456789", 1))};
    case 2: return {"/[0-9a-f]{32}/", Bytes(pick("0123456789abcdef", 32))};
    case 3: {
      std::string sample;
      // The sample is literal text: eight groups of a backslash, x and two hex digits. The regex
      // matches it because it escapes the backslash.
      for (int i = 0; i < 8; ++i) sample += "\\x" + pick("0123456789abcdef", 2);
      return {"/\\\\x[0-9a-f]{2}(\\\\x[0-9a-f]{2}){7}/", Bytes(sample)};
    }
    case 4:
      return {"/[a-z]{3,8}:\\/\\/[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}/",
              Bytes(pick("abcdefghij", 5) + "://" + std::to_string(rng.between(1, 254)) + "." +
                    std::to_string(rng.between(1, 254)) + ".7.9")};
    default:
      return {"/[A-Za-z]{4}[0-9]{2}\\.(php|asp)\\?id=[0-9]{2,5}/",
              Bytes(pick("QWXZqwxz", 4) + pick("0123456789", 2) + ".php?id=" + pick("0123456789", 4))};
  }
}

MixedRule MixedRuleGenerator::RegexBare() {
  const unsigned kind = static_cast<unsigned>(rng_.below(100));
  // alone is true exactly for the branch at 70 and above, where the expression is the rule's only
  // string.
  const Str re = RegexWithoutLiteral(rng_, kind >= 70);
  const Str s = RareText();
  if (kind < 45) {
    MixedRule rule = Make("RegexBare", {{"re", re}, {"s", s}}, "$re and $s");
    rule.recipes.push_back(Anywhere({re.sample, s.sample}));
    return rule;
  }
  if (kind < 70) {
    MixedRule rule = Make("RegexBare", {{"re", re}, {"s", s}}, "#re > 1 and $s");
    // The regex sample is planted twice, so #re is at least 2.
    rule.recipes.push_back(Anywhere({re.sample, re.sample, s.sample}));
    return rule;
  }
  // The expression alone, behind header and size checks, as many collections write it.
  const int count = static_cast<int>(rng_.between(4, 9));
  MixedRule rule = Make("RegexBare", {{"re", re}},
                        "uint16(0) == 0x5A4D and filesize < 1MB and #re > " + std::to_string(count));
  // count + 1 copies are planted so that #re exceeds count. For example, count 6 gives 7 plants.
  std::vector<std::vector<uint8_t>> plants(static_cast<size_t>(count + 1), re.sample);
  Recipe r = Anywhere(plants, Carrier::Pe);
  // filesize < 1MB allows at most 1048575 bytes.
  r.maxSize = 1024 * 1024 - 1;
  rule.recipes.push_back(r);
  return rule;
}

MixedRule MixedRuleGenerator::RegexLiteral() {
  const std::string w1 = Word(6, 10), w2 = Word(4, 8);
  Str re;
  switch (rng_.below(4)) {
    case 0: {
      std::string digits;
      for (uint64_t i = 0, n = rng_.between(4, 8); i < n; ++i) digits += "0123456789abcdef"[rng_.below(16)];
      // For example, w1 "abcdef", digits "3f9a" and w2 "Wxyz" give the sample "abcdef3f9aWxyz".
      re = {"/" + w1 + "[0-9a-f]{4,8}" + w2 + "/", Bytes(w1 + digits + w2)};
      break;
    }
    case 1:
      // The sample always takes the powershell branch, and "abc" fits [a-z]{2,5}.
      re = {"/(cmd|powershell)\\.exe \\/c " + w1 + "[a-z]{2,5}/", Bytes("powershell.exe /c " + w1 + "abc")};
      break;
    case 2:
      re = {"/" + w1 + "\\s*=\\s*\"[A-Za-z0-9]{4,12}\"/", Bytes(w1 + " = \"" + w2 + "\"")};
      break;
    default:
      // In C++, "Global\\" is a single backslash, which matches the escaped backslash in the
      // regex.
      re = {"/Global\\\\" + w1 + "[0-9]{2,4}/", Bytes("Global\\" + w1 + "42")};
      break;
  }
  // With 60% chance the regex stands alone. Otherwise the rule gets "$re or $t" with one recipe
  // for each alternative.
  if (rng_.percent(60)) {
    MixedRule rule = Make("RegexLiteral", {{"re", re}}, "$re");
    rule.recipes.push_back(Anywhere({re.sample}));
    return rule;
  }
  const Str t = RareText();
  MixedRule rule = Make("RegexLiteral", {{"re", re}, {"t", t}}, "$re or $t");
  rule.recipes.push_back(Anywhere({re.sample}));
  rule.recipes.push_back(Anywhere({t.sample}));
  return rule;
}

MixedRule MixedRuleGenerator::EncodedStrings() {
  const size_t n = rng_.between(1, 3);
  std::vector<std::pair<std::string, Str>> strings;
  for (size_t i = 0; i < n; ++i) strings.push_back({"e" + std::to_string(i), Encoded()});
  const unsigned kind = static_cast<unsigned>(rng_.below(100));
  // A single string, or half of the multi-string rules, gets "any of them" and one randomly chosen
  // planted sample. The rest require and plant every string.
  if (n == 1 || kind < 50) {
    MixedRule rule = Make("Encoded", strings, "any of them");
    rule.recipes.push_back(Anywhere({strings[rng_.below(n)].second.sample}));
    return rule;
  }
  std::vector<std::vector<uint8_t>> all;
  for (const auto& s : strings) all.push_back(s.second.sample);
  MixedRule rule = Make("Encoded", strings, "all of them");
  rule.recipes.push_back(Anywhere(all));
  return rule;
}

MixedRule MixedRuleGenerator::CountOffset() {
  const Str a = RareText(), b = RareText();
  switch (rng_.below(4)) {
    case 0: {
      MixedRule rule = Make("CountOffset", {{"a", a}, {"b", b}}, "#a > #b + 2");
      // Three copies of a and none of b give #a = 3 > 0 + 2.
      rule.recipes.push_back(Anywhere({a.sample, a.sample, a.sample}));
      return rule;
    }
    case 1: {
      MixedRule rule = Make("CountOffset", {{"a", a}, {"b", b}},
                            "$a and $b and @b[1] > @a[1] and @b[1] - @a[1] < 64");
      std::vector<uint8_t> both = a.sample;
      // b starts a's length plus 2 to 20 bytes after a. This keeps @b[1] > @a[1] and is meant to
      // stay under the 64-byte gap.
      both.insert(both.end(), rng_.between(2, 20), '.');
      both.insert(both.end(), b.sample.begin(), b.sample.end());
      rule.recipes.push_back(Anywhere({both}));
      return rule;
    }
    case 2: {
      MixedRule rule = Make("CountOffset", {{"a", a}}, "$a in (0..1024)");
      Recipe r;
      r.carrier = Carrier::Text;
      // A text carrier with a placed at an offset between 0x100 and 0x3C0, inside the 0..1024
      // window the condition requires.
      r.plants.push_back(MixedPlant{a.sample, static_cast<int64_t>(rng_.between(0x100, 0x3C0))});
      rule.recipes.push_back(r);
      return rule;
    }
    default: {
      MixedRule rule = Make("CountOffset", {{"a", a}}, "#a == 2 and for all i in (1..#a) : (@a[i] >= 0x100)");
      // Exactly two copies are planted to satisfy #a == 2.
      rule.recipes.push_back(Anywhere({a.sample, a.sample}));
      return rule;
    }
  }
}

MixedRule MixedRuleGenerator::Generic() {
  const size_t commons = rng_.between(2, 4);
  std::vector<std::pair<std::string, Str>> strings;
  std::vector<std::vector<uint8_t>> commonSamples;
  std::vector<size_t> used;
  // Draws catalog indexes until commons distinct ones are found. This ends because commons is at
  // most 4 and kCommon has many more entries.
  while (used.size() < commons) {
    const size_t c = rng_.below(std::size(kCommon));
    if (std::find(used.begin(), used.end(), c) != used.end()) continue;
    used.push_back(c);
    const std::vector<uint8_t> sample = Bytes(kCommon[c].sample);
    // Common strings carry only their source. Their bytes are kept in commonSamples, widened for
    // entries marked wide.
    strings.push_back({"c" + std::to_string(used.size() - 1), Str{kCommon[c].source, {}}});
    commonSamples.push_back(kCommon[c].wide ? Widen(sample) : sample);
  }
  const Str r0 = RareText(8, 14);
  strings.push_back({"r0", r0});
  switch (rng_.below(4)) {
    case 0: {
      MixedRule rule = Make("Generic", strings, "2 of ($c*) and $r0");
      // commonSamples has at least two entries, since commons is at least 2.
      rule.recipes.push_back(Anywhere({commonSamples[0], commonSamples[1], r0.sample}));
      return rule;
    }
    case 1: {
      const Str r1 = RareHex();
      strings.push_back({"r1", r1});
      MixedRule rule = Make("Generic", strings, "any of ($c*) and all of ($r*)");
      rule.recipes.push_back(Anywhere({commonSamples[0], r0.sample, r1.sample}));
      return rule;
    }
    case 2: {
      MixedRule rule = Make("Generic", strings, "#c0 > 2 and $r0 and any of ($c*)");
      // Three copies of c0 satisfy #c0 > 2.
      rule.recipes.push_back(Anywhere({commonSamples[0], commonSamples[0], commonSamples[0], r0.sample}));
      return rule;
    }
    default: {
      MixedRule rule = Make("Generic", strings, "$r0 and for any of ($c*) : (# > 1)");
      // c0 is planted twice, so it satisfies the per-string condition # > 1.
      rule.recipes.push_back(Anywhere({commonSamples[0], commonSamples[0], r0.sample}));
      return rule;
    }
  }
}

MixedRule MixedRuleGenerator::HeaderSizeEntropy() {
  const Str a = RareText(16, 20);
  const unsigned kind = static_cast<unsigned>(rng_.below(100));
  // Thresholds on a roll from 0 to 99: PE header 25%, low entropy 20%, ELF header 15%,
  // high-entropy PE 15%, random magic 10%, local entropy 15%.
  if (kind < 25) {
    MixedRule rule = Make("Header", {{"a", a}},
                          "uint16(0) == 0x5A4D and uint32(uint32(0x3C)) == 0x00004550 and filesize < 2MB and $a");
    Recipe r = Anywhere({a.sample}, Carrier::Pe);
    r.maxSize = 2 * 1024 * 1024 - 1;
    rule.recipes.push_back(r);
    return rule;
  }
  if (kind < 45) {
    MixedRule rule = Make("Entropy", {{"a", a}}, "math.entropy(0, filesize) < 7.5 and filesize > 4KB and $a");
    Recipe r = Anywhere({a.sample});
    // filesize > 4KB needs at least 4097 bytes.
    r.minSize = 4 * 1024 + 1;
    rule.recipes.push_back(r);
    return rule;
  }
  if (kind < 60) {
    MixedRule rule = Make("Header", {{"a", a}}, "uint32(0) == 0x464C457F and filesize > 16KB and $a");
    Recipe r = Anywhere({a.sample}, Carrier::Elf);
    // filesize > 16KB needs at least 16385 bytes.
    r.minSize = 16 * 1024 + 1;
    rule.recipes.push_back(r);
    return rule;
  }
  if (kind < 75)
    return Make("Entropy", {}, "uint16(0) == 0x5A4D and filesize < 64KB and math.entropy(0, filesize) > 7.95");
  if (kind < 85) {
    char magic[16];
    // The top bit is forced on, so the magic is always at least 0x80000000.
    std::snprintf(magic, sizeof magic, "0x%08X", static_cast<uint32_t>(rng_.next() | 0x80000000u));
    return Make("Header", {}, std::string("uint32(0) == ") + magic + " and filesize < 1MB");
  }
  // The entropy is measured over the 16 bytes starting at the first match of a.
  MixedRule rule = Make("Entropy", {{"a", a}}, "$a and math.entropy(@a[1], 16) > 2");
  rule.recipes.push_back(Anywhere({a.sample}));
  return rule;
}

MixedRule MixedRuleGenerator::Elf() {
  const Str a = RareText(), b = RareHex();
  Recipe r = Anywhere({a.sample}, Carrier::Elf);
  switch (rng_.below(4)) {
    case 0: {
      MixedRule rule = Make("Elf", {{"a", a}}, "elf.type == elf.ET_DYN and elf.machine == elf.EM_X86_64 and $a");
      // 3 and 62 are the values the condition names as elf.ET_DYN and elf.EM_X86_64.
      r.elf.type = 3;
      r.elf.machine = 62;
      rule.recipes.push_back(r);
      return rule;
    }
    case 1: {
      const int n = static_cast<int>(rng_.between(10, 30));
      MixedRule rule = Make("Elf", {{"a", a}, {"b", b}},
                            "elf.number_of_sections > " + std::to_string(n) + " and $a and $b");
      // b is planted as well, and the carrier must have more than n sections.
      r.plants.push_back(MixedPlant{b.sample, -1});
      r.elf.moreSectionsThan = n;
      rule.recipes.push_back(r);
      return rule;
    }
    case 2:
      // A section name made from a random word, with no recipe.
      return Make("Elf", {}, "for any s in elf.sections : (s.name == \".note." + Word(6, 10) + "\")");
    default: {
      MixedRule rule = Make("Elf", {{"a", a}}, "elf.type == elf.ET_EXEC and $a");
      r.elf.type = 2;
      rule.recipes.push_back(r);
      return rule;
    }
  }
}

std::vector<MixedRule> MixedRuleGenerator::Generate() {
  std::vector<MixedRule> rules;
  struct Share {
    MixedRule (MixedRuleGenerator::*make)();
    int count;
  };
  // 3400 category rules in total. The table order fixes the order of rng_ draws and of the numbers
  // in the identifiers.
  const Share shares[] = {
      {&MixedRuleGenerator::CertBlocklist, 450},   {&MixedRuleGenerator::ImportHash, 400},
      {&MixedRuleGenerator::PeModule, 200},        {&MixedRuleGenerator::ImportHashOrStrings, 250},
      {&MixedRuleGenerator::Negation, 150},        {&MixedRuleGenerator::RegexBare, 200},
      {&MixedRuleGenerator::RegexLiteral, 250},    {&MixedRuleGenerator::EncodedStrings, 400},
      {&MixedRuleGenerator::CountOffset, 250},     {&MixedRuleGenerator::Generic, 450},
      {&MixedRuleGenerator::HeaderSizeEntropy, 250}, {&MixedRuleGenerator::Elf, 150},
  };
  for (const Share& share : shares)
    for (int i = 0; i < share.count; ++i) rules.push_back((this->*share.make)());

  // The ordinary string rules, as the first generator writes them.
  Random ordinaryRng(rng_.next());
  // A separate Random seeded from rng_ drives both the ordinary rules and their plants, so drawing
  // them does not advance rng_ beyond that one seed.
  RuleGenerator ordinary(ordinaryRng);
  for (const Rule& rule : ordinary.generate(kOrdinaryRules)) {
    MixedRule mixed;
    mixed.identifier = rule.identifier;
    mixed.category = "Strings";
    mixed.text = RuleGenerator::render(rule);
    // Each recipe is one way the rule's plants come out; a few per rule.
    for (int k = 0; k < 3; ++k) {
      Recipe r;
      r.carrier = Carrier::Any;
      // Each of the three calls draws new plants from ordinaryRng. At-zero plants get offset 0,
      // the others -1.
      for (const Plant& p : RuleGenerator::plantsFor(rule, ordinaryRng))
        r.plants.push_back(MixedPlant{p.bytes, p.atZero ? 0 : -1});
      switch (rule.condition) {
        // A small-file rule must stay below the limit and a large-file rule must exceed it, so the
        // bounds are the limit minus 1 and plus 1.
        case Condition::SmallFile: r.maxSize = RuleGenerator::kSmallFileLimit - 1; break;
        case Condition::LargeFile: r.minSize = RuleGenerator::kLargeFileLimit + 1; break;
        case Condition::MzHeader: r.carrier = Carrier::Pe; break;
        // At-zero rules get a Text carrier, so no PE or ELF header occupies offset 0.
        case Condition::AtZero: r.carrier = Carrier::Text; break;
        default: break;
      }
      mixed.recipes.push_back(std::move(r));
    }
    rules.push_back(std::move(mixed));
  }
  // Collections are not sorted by kind: mix the order, the ordinary rules among the others.
  for (size_t i = rules.size(); i > 1; --i) std::swap(rules[i - 1], rules[rng_.below(i)]);
  return rules;
}

}  // namespace vyrbench

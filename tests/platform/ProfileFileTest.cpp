/*
 * Pins down how INI-style profiles are read and edited. ProfileSnapshot parses bytes once into
 * sections and keys and answers look-ups, listings and integer reads. ProfileEditor keeps the
 * file's bytes, changes only the lines a write or delete touches, and saves by replacing the file.
 * ProfileFiles maps bare names into a config folder under XDG_CONFIG_HOME and turns stored text
 * back into a value. Parsing tests use in-memory text and editor tests compare exact bytes; save
 * tests use temp folders, links, a file size limit and failing paths to show that the old file
 * survives any failure.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/ProfileFile.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using vyrtest::ReadFile;
using vyrtest::WriteFile;

namespace {

// Names directly in the folder, used to show that a save leaves no temporary file behind.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Replaces only the first occurrence, and throws when the fixture lacks the text, so a bad fixture
// fails instead of being compared unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
  return text.replace(at, from.size(), to);
}

// Every odd line the rules speak of, in one file.
const std::string kLookUpFile =
    "orphan=before any section\r\n"
    "[Main]\r\n"
    "Plain=value\r\n"
    "  Spaced\t=\t padded value \t\r\n"
    "Double=\"in quotes\"\r\n"
    "Single=' in single '\r\n"
    "Mismatched=\"half'\r\n"
    "Lone=\"\r\n"
    "Inner=a \"b\" c\r\n"
    "Empty=\r\n"
    "Equals=a=b=c\r\n"
    ";Semi=not a comment\r\n"
    "no equals sign here\r\n"
    "[Broken header\r\n"
    "AfterBroken=still Main\r\n"
    "[Broken=key line\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "  [ Spaced Section ]  text after the bracket\r\n"
    "k=spaced section\r\n"
    "[main]\r\n"
    "Plain=from the repeated section\r\n"
    "OnlyInRepeat=hidden\r\n"
    "[Empty Section]\r\n";

}  // namespace

TEST(ProfileSnapshot, LooksUpValuesByTheRules) {
  const ProfileSnapshot p = ProfileSnapshot::Parse(kLookUpFile);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  // Sections and keys match without regard to ASCII case or surrounding blanks. Values are trimmed
  // and lose one matching pair of outer quotes. The first section and the first key of a name win,
  // so OnlyInRepeat in the later [main] is never found. A header without ] is ignored, so its keys
  // stay in Main, and keys before any section are found under no name, not even the empty one.
  const Case cases[] = {
      {"Main", "Plain", "value"},
      {"MAIN", "pLAIN", "value"},
      {" Main\t", " Plain ", "value"},
      {"Main", "Spaced", "padded value"},
      {"Main", "Double", "in quotes"},
      {"Main", "Single", " in single "},
      {"Main", "Mismatched", "\"half'"},
      {"Main", "Lone", "\""},
      {"Main", "Inner", "a \"b\" c"},
      {"Main", "Empty", ""},
      {"Main", "Equals", "a=b=c"},
      {"Main", ";Semi", "not a comment"},
      {"Main", "AfterBroken", "still Main"},
      {"Main", "[Broken", "key line"},
      {"Main", "Dup", "first"},
      {"Spaced Section", "K", "spaced section"},
      {"Main", "OnlyInRepeat", std::nullopt},
      {"Main", "orphan", std::nullopt},
      {"", "orphan", std::nullopt},
      {"Main", "no equals sign here", std::nullopt},
      {"Main", "Missing", std::nullopt},
      {"Missing", "Plain", std::nullopt},
      {"Empty Section", "k", std::nullopt},
      {"Broken header", "AfterBroken", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    EXPECT_EQ(p.Value(c.section, c.key), c.expected);
    // String falls back to its default exactly where Value finds nothing.
    EXPECT_EQ(p.String(c.section, c.key, "def"), c.expected.value_or("def"));
  }
  EXPECT_TRUE(p.Exists());
  // A section with no keys still exists; a header missing its ] does not make one.
  EXPECT_TRUE(p.HasSection("empty section"));
  EXPECT_FALSE(p.HasSection("Broken header"));
}

TEST(ProfileSnapshot, ListsSectionsKeysAndWholeSections) {
  const ProfileSnapshot p = ProfileSnapshot::Parse(kLookUpFile);
  // Each section is listed once, under the spelling of its first header.
  EXPECT_EQ(p.SectionNames(),
            (std::vector<std::string>{"Main", "Spaced Section", "Empty Section"}));
  // A line starting with ";" is a comment for whole-section reads, though look-ups find it.
  EXPECT_EQ(p.KeyNames("main"),
            (std::vector<std::string>{"Plain", "Spaced", "Double", "Single", "Mismatched", "Lone",
                                      "Inner", "Empty", "Equals", "AfterBroken", "[Broken",
                                      "dup"}));
  // SectionLines gives every key line of the first section, duplicates included, as key=value with
  // blanks around both trimmed but quotes kept; KeyNames lists dup once, under its first spelling.
  EXPECT_EQ(p.SectionLines("MAIN"),
            (std::vector<std::string>{"Plain=value", "Spaced=padded value",
                                      "Double=\"in quotes\"", "Single=' in single '",
                                      "Mismatched=\"half'", "Lone=\"", "Inner=a \"b\" c", "Empty=",
                                      "Equals=a=b=c", "AfterBroken=still Main",
                                      "[Broken=key line", "dup=first", "DUP=second"}));
  // Indented ';' lines are also left out of listings, yet Value still finds ;off.
  const ProfileSnapshot indented = ProfileSnapshot::Parse("[S]\n  ;off=1\non=2\n; =3\n");
  EXPECT_EQ(indented.KeyNames("S"), std::vector<std::string>{"on"});
  EXPECT_EQ(indented.SectionLines("S"), std::vector<std::string>{"on=2"});
  EXPECT_EQ(indented.Value("S", ";off"), "1");
  EXPECT_TRUE(p.KeyNames("Empty Section").empty());
  EXPECT_TRUE(p.SectionLines("Missing").empty());
  EXPECT_TRUE(p.KeyNames("Missing").empty());
}

TEST(ProfileSnapshot, CutsValuesTo2047BytesWithoutSplittingACharacter) {
  const std::string a2045(2045, 'a'), a2046(2046, 'a'), a2047(2047, 'a');
  struct Case {
    const char* what;
    std::string value;
    std::string expected;
  };
  // The cut falls at 2047 bytes, but a UTF-8 character that would cross it is dropped whole. For
  // example, 2046 a's followed by C3 A9 would put A9 at byte 2048, so both bytes go and 2046
  // remain; bytes that form no character are cut one by one.
  const Case cases[] = {
      {"exactly the limit", a2047, a2047},
      {"longer", std::string(3000, 'a'), a2047},
      {"quotes come off before the cut", "\"" + a2047 + "b\"", a2047},
      {"two-byte character across the cut", a2046 + "\xC3\xA9zz", a2046},
      {"three-byte character across the cut", a2045 + "\xE2\x82\xACzz", a2045},
      {"character ending at the cut", a2045 + "\xC3\xA9zz", a2045 + "\xC3\xA9"},
      {"bytes that are not UTF-8 cut as bytes", a2046 + "\xFF\xFF", a2046 + "\xFF"},
      {"lead byte without its continuation", a2046 + "\xC3z", a2046 + "\xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProfileSnapshot::Parse("[S]\nv=" + c.value + "\n").Value("S", "v"), c.expected);
  }
}

TEST(ProfileSnapshot, ReadsIntegersInDecimalAndHexAndEverythingElseAsTheDefault) {
  struct Case {
    const char* text;
    int expected;
  };
  // Decimal accepts a sign, leading zeros and surrounding blanks. Hex takes 0x or 0X with up to 32
  // bits, read unsigned and kept as int, so 0xFFFFFFFF gives -1. Decimal outside int, more than 32
  // hex bits, signed hex, trailing text or a blank inside the quotes all give the default.
  const Case cases[] = {
      {"12", 12},          {"-7", -7},
      {"+7", 7},           {"007", 7},
      {" 42\t", 42},       {"\"5\"", 5},
      {"0x1F", 31},        {"0XfF", 255},
      {"0x7FFFFFFF", 2147483647}, {"0xFFFFFFFF", -1},
      {"0x000000010", 16}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -99}, {"-2147483649", -99},
      {"99999999999999999999", -99}, {"0x100000000", -99},
      {"", -99},           {"12abc", -99},
      {"abc", -99},        {"0x", -99},
      {"0xG", -99},        {"-0x1", -99},
      {"1 2", -99},        {"1.5", -99},
      {"-", -99},          {"+", -99},
      {"\" 5\"", -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProfileSnapshot::Parse(std::string("[N]\nv=") + c.text + "\n").Int("N", "v", -99),
              c.expected);
  }
  const ProfileSnapshot p = ProfileSnapshot::Parse("[N]\nv=1\n");
  // A missing key or section also gives the default.
  EXPECT_EQ(p.Int("N", "missing", 5), 5);
  EXPECT_EQ(p.Int("Missing", "v", 6), 6);
}

TEST(ProfileSnapshot, ReadsEveryLineEndAndDropsAByteOrderMark) {
  // CR LF, LF, CR and a mix of them all end lines, and a missing final line end is accepted.
  const std::vector<std::string> files = {
      "[A]\r\nk=1\r\n[B]\r\nk=2\r\n",
      "[A]\nk=1\n[B]\nk=2",
      "[A]\rk=1\r[B]\rk=2\r",
      "[A]\r\nk=1\n[B]\rk=2\r\n",
      "\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\nk=2\r\n",
  };
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const ProfileSnapshot p = ProfileSnapshot::Parse(f);
    // In the last file the leading byte-order mark is dropped before [A] is read as a header.
    EXPECT_EQ(p.SectionNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(p.SectionLines("A"), std::vector<std::string>{"k=1"});
    EXPECT_EQ(p.Value("B", "k"), "2");
  }
  // Only a mark at the very start is one.
  EXPECT_FALSE(ProfileSnapshot::Parse("\n\xEF\xBB\xBF[A]\nk=1\n").HasSection("A"));
}

TEST(ProfileSnapshot, HostileBytesAroundASoundSectionLeaveItReadingTheSame) {
  const std::string sound =
      "[Sound]\r\nPath=/home/u/caf\xC3\xA9\r\nLevel = 3\r\nName=\"quoted\"\r\nRaw=\xFF\xFE\x80\r\n";
  // One MiB of x, far past the 2047-byte value cut.
  const std::string huge(1 << 20, 'x');
  // Junk ranges over NULs and invalid bytes, unterminated headers, a lone mark, huge lines,
  // repeated sections, CR-only ends, stray quotes and equals signs, and long runs of [ and =.
  const std::vector<std::string> junk = {
      std::string("\0\x01\x02\xFF\xFE\x80 [\0]=\0\x7F", 13),
      "no equals here\nnor here",
      "[Name without end\n[Other\nstill=no header",
      "\xEF\xBB\xBF",
      huge,
      "huge=" + huge,
      "[Huge]\nvalue=" + huge,
      "[R]\nk=1\n[r]\nk=2\nk=3\n[R]\n",
      "a=1\rb=2\r\r\r",
      "\"\"\"\n'\n\"x'\n=\n==\n[]\n[ ]\n",
      "\r\n\r\n\n\n\r\r",
      std::string(5000, '['),
      std::string(5000, '='),
  };
  for (const std::string& j : junk) {
    SCOPED_TRACE(j.substr(0, 40));
    const ProfileSnapshot alone = ProfileSnapshot::Parse(j);  // junk on its own reads too
    // Junk parsed alone must still give values within the cut; dereferencing Value relies on every
    // listed key being found.
    for (const std::string& name : alone.SectionNames())
      for (const std::string& key : alone.KeyNames(name))
        EXPECT_LE(alone.Value(name, key)->size(), 2047u);

    // The sound section sits between two copies of the junk, after a newline so that it starts its
    // own line, and an [After] header ends it.
    const std::string text = j + "\n" + sound + "[After]\n" + j;
    const ProfileSnapshot p = ProfileSnapshot::Parse(text);
    EXPECT_EQ(p.KeyNames("Sound"), (std::vector<std::string>{"Path", "Level", "Name", "Raw"}));
    EXPECT_EQ(p.Value("Sound", "Path"), "/home/u/caf\xC3\xA9");
    EXPECT_EQ(p.Int("Sound", "Level", 0), 3);
    EXPECT_EQ(p.Value("Sound", "Name"), "quoted");
    EXPECT_EQ(p.Value("Sound", "Raw"), "\xFF\xFE\x80");

    // Editing the sound section touches its one line, not a byte of the junk.
    ProfileEditor e = ProfileEditor::FromBytes("/nowhere/x.ini", text);
    // A mark leading the text, as when the junk is the mark alone, is all the editor drops.
    const std::string kept = text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
    EXPECT_TRUE(e.Bytes() == kept);
    // Section and key match without case, and the line keeps its own key spelling and the blanks
    // around =.
    e.WriteString("sound", "LEVEL", "4");
    EXPECT_TRUE(e.Bytes() == Replaced(kept, "Level = 3\r\n", "Level = 4\r\n"));
  }
  // Cut to 2047 bytes even when the value is 1 MiB long.
  EXPECT_EQ(ProfileSnapshot::Parse("[Huge]\nvalue=" + huge).Value("Huge", "value"),
            std::string(2047, 'x'));
}

TEST(ProfileSnapshot, ReadsAFileOnceAndAMissingOrUnreadableOneAsEmpty) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string path = dir + "/opts.ini";
  struct Case {
    const char* what;
    std::string path;
  };
  // A FIFO with no writer would block an open for reading; the read below must still return.
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);  // must not block the read
  for (const Case& c : {Case{"missing", path}, Case{"a folder", dir}, Case{"a fifo", dir + "/fifo"},
                        Case{"under a missing folder", dir + "/no/such.ini"}}) {
    SCOPED_TRACE(c.what);
    const ProfileSnapshot p = ProfileSnapshot::Read(c.path);
    // A missing, folder, FIFO or unreachable path reads as an empty profile whose look-ups give
    // the defaults.
    EXPECT_FALSE(p.Exists());
    EXPECT_TRUE(p.SectionNames().empty());
    EXPECT_EQ(p.Int("S", "k", 7), 7);
    EXPECT_EQ(p.String("S", "k", "def"), "def");
  }
  WriteFile(path, "");
  // An empty file exists although it holds nothing.
  EXPECT_TRUE(ProfileSnapshot::Read(path).Exists());

  WriteFile(path, "[S]\nk=1\n");
  const ProfileSnapshot before = ProfileSnapshot::Read(path);
  WriteFile(path, "[S]\nk=2\n");
  EXPECT_EQ(before.Value("S", "k"), "1");  // a snapshot is what the file held when read
  EXPECT_EQ(ProfileSnapshot::Read(path).Value("S", "k"), "2");  // nothing kept between reads
}

TEST(ProfileEditor, ReplacesAValueInPlaceAndKeepsEveryOtherByte) {
  const std::string original =
      "; options\r\n"
      "[Scan]\r\n"
      "  Depth = 3  \r\n"
      "Mode=\"fast\"\n"
      "junk line\r"
      "\xFF\xFE binary\r\n"
      "[Other]\r\n"
      "depth=1\r\n"
      "[scan]\r\n"
      "Depth=99\r\n";
  ProfileEditor e = ProfileEditor::FromBytes("/nowhere/x.ini", original);
  e.WriteString("SCAN", "depth", "7");
  e.WriteString("Scan", "mode", "slow");
  // Only the first [Scan] changes. Each replaced line keeps its indentation, key spelling, blanks
  // around = and its own line end, but loses trailing blanks and the old quotes; the second [scan]
  // keeps Depth=99.
  EXPECT_EQ(e.Bytes(),
            "; options\r\n"
            "[Scan]\r\n"
            "  Depth = 7\r\n"
            "Mode=slow\n"
            "junk line\r"
            "\xFF\xFE binary\r\n"
            "[Other]\r\n"
            "depth=1\r\n"
            "[scan]\r\n"
            "Depth=99\r\n");
}

TEST(ProfileEditor, AddsANewKeyAfterItsSectionsLastKey) {
  ProfileEditor e = ProfileEditor::FromBytes("/nowhere/x.ini",
                                             "[A]\r\n"
                                             "a=1\r\n"
                                             "; about B\r\n"
                                             "\r\n"
                                             "[B]\r\n"
                                             "[C]\n"
                                             "\n"
                                             "[D]\r\n"
                                             "d=1");
  e.WriteString("A", "b", "2");
  e.WriteString("B", "x", "1");
  e.WriteString("C", "y", "2");
  e.WriteString("D", "e", "5");
  // A new key goes right after the last key of its section, before any comment or blank line, and
  // ends with CR LF. A final line without an end gets one first, and an empty section takes the
  // key right after its header.
  EXPECT_EQ(e.Bytes(),
            "[A]\r\n"
            "a=1\r\n"
            "b=2\r\n"
            "; about B\r\n"
            "\r\n"
            "[B]\r\n"
            "x=1\r\n"
            "[C]\n"
            "y=2\r\n"
            "\n"
            "[D]\r\n"
            "d=1\r\n"
            "e=5\r\n");
}

TEST(ProfileEditor, AddsANewSectionAtTheEndOfTheFile) {
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"", "[New]\r\nk=v\r\n"},
      {"[A]\r\na=1", "[A]\r\na=1\r\n[New]\r\nk=v\r\n"},
      {"[A]\na=1\n\n", "[A]\na=1\n\n[New]\r\nk=v\r\n"},
      {"[A]", "[A]\r\n[New]\r\nk=v\r\n"},
      {"top=1\r\n[Name without end\r\nnew=0", "top=1\r\n[Name without end\r\nnew=0\r\n[New]\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ProfileEditor e = ProfileEditor::FromBytes("/nowhere/x.ini", c.before);
    // Blanks around the section and key names are trimmed before use.
    e.WriteString(" New ", " k\t", "v");
    // A new section is appended with CR LF line ends, after adding a line end if the text lacks
    // one; a header missing its ] is not a section to append to.
    EXPECT_EQ(e.Bytes(), c.after);
  }

  // A whole rewrite starts from nothing and ends as the writes left it.
  ProfileEditor rewrite = ProfileEditor::Empty("/nowhere/x.ini");
  rewrite.WriteString("S", "a", "1");
  rewrite.WriteString("S", "b", "2");
  rewrite.WriteString("T", "c", "3");
  // Matches S and a without case, so a=1 becomes a=9 under its first spelling.
  rewrite.WriteString("s", "A", "9");
  EXPECT_EQ(rewrite.Bytes(), "[S]\r\na=9\r\nb=2\r\n[T]\r\nc=3\r\n");
}

TEST(ProfileEditor, DeletesTheFirstKeyOrSectionOfItsName) {
  ProfileEditor e = ProfileEditor::FromBytes("/nowhere/x.ini",
                                             "top=1\r\n"
                                             "[A]\r\n"
                                             "a=1\r\n"
                                             "A=2\r\n"
                                             "b=3\n"
                                             "[B]\r\n"
                                             "x=1\r\n"
                                             "\r\n"
                                             "[a]\r\n"
                                             "z=9\r\n");
  // Deletes only the first key matching A, here a=1, leaving A=2.
  e.DeleteKey("a", " A");
  EXPECT_EQ(ProfileSnapshot::Parse(e.Bytes()).Value("A", "a"), "2");
  // Deleting a section removes its header and every line up to the next header, blank lines
  // included.
  e.DeleteSection("b");
  e.DeleteKey("A", "missing");
  e.DeleteKey("Missing", "a");
  e.DeleteKey("", "top");  // keys before the first section belong to none
  // Names that match nothing leave the bytes as they were.
  e.DeleteSection("Missing");
  EXPECT_EQ(e.Bytes(),
            "top=1\r\n"
            "[A]\r\n"
            "A=2\r\n"
            "b=3\n"
            "[a]\r\n"
            "z=9\r\n");
  e.DeleteSection("A");
  EXPECT_EQ(e.Bytes(), "top=1\r\n[a]\r\nz=9\r\n");
  EXPECT_EQ(ProfileSnapshot::Parse(e.Bytes()).Value("A", "z"), "9");  // the later one now counts
  // Writes to A now go to the remaining [a].
  e.WriteString("A", "y", "8");
  EXPECT_EQ(e.Bytes(), "top=1\r\n[a]\r\nz=9\r\ny=8\r\n");
}

TEST(ProfileEditor, RejectsNamesAndValuesThatOneLineCannotHold) {
  struct Case {
    const char* what;
    std::string section, key, value;
  };
  // Each name or value here would split the line or change how it reads. A ] or = would end a
  // section name or key early, a line break would start a new line, and a key starting with [
  // whose value ends with ] would read back as a header.
  const Case cases[] = {
      {"] in a section", "S]x", "k", "v"},
      {"= in a section", "S=x", "k", "v"},
      {"LF in a section", "S\n", "k", "v"},
      {"CR in a section", "\rS", "k", "v"},
      {"= in a key", "S", "k=x", "v"},
      {"] in a key", "S", "k]", "v"},
      {"LF in a key", "S", "k\nx", "v"},
      {"a key that would read as a header", "S", " [k", "v]"},
  };
  const std::string original = "[S]\r\nk=1\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileEditor e = ProfileEditor::FromBytes("/nowhere/x.ini", original);
    EXPECT_THROW(e.WriteString(c.section, c.key, c.value), std::invalid_argument);
    // A rejected write throws before any byte changes.
    EXPECT_EQ(e.Bytes(), original);
  }
}

// Every value reads back with its bytes, from a real file, whether the key is new or replaced
// in place; a value that one line holds as it is keeps the bytes it always had.
TEST(ProfileEditor, EveryValueReadsBackWithItsBytes) {
  struct Case {
    const char* what;
    std::string value, stored;
  };
  // A value is stored as it is unless that would lose bytes. Blanks at either end, or a matching
  // pair of outer quotes, get wrapped in double quotes. A line break, or a value starting with %%,
  // gets the %% mark, and then only %, CR, LF and end blanks are written as %XX. For example,
  // blank, 5, %, LF, blank becomes %%%205%25%0A%20.
  const Case cases[] = {
      {"plain", "C:/Program Files/x", "C:/Program Files/x"},
      {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"not UTF-8", "\xFF\xFE\x80\xC3", "\xFF\xFE\x80\xC3"},
      {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"= and ; and [x]", "=;[x]=", "=;[x]="},
      {"one quote", "\"half", "\"half"},
      {"inner quotes", "a \"b\" c", "a \"b\" c"},
      {"empty", "", ""},
      {"percent signs", "100% sure %41 %zz %", "100% sure %41 %zz %"},
      {"one percent mark", "%%", "%%%25%25"},
      {"a mark in front", "%%0A", "%%%25%250A"},
      {"blanks around", " \tpadded\t ", "\" \tpadded\t \""},
      {"a folder ending in a blank", "/home/u/data ", "\"/home/u/data \""},
      {"a pair of double quotes", "\"quoted\"", "\"\"quoted\"\""},
      {"a pair of single quotes", "'quoted'", "\"'quoted'\""},
      {"a quote at one end", "' x", "' x"},
      {"quotes and a blank", "'x' ", "\"'x' \""},
      {"LF", "/scan/new\nline", "%%/scan/new%0Aline"},
      {"CR LF and a lone CR", "a\r\nb\rc", "%%a%0D%0Ab%0Dc"},
      {"a line end at the end", "ab\r\n", "%%ab%0D%0A"},
      {"a line break, percent and blanks", " 5%\n ", "%%%205%25%0A%20"},
      {"a line break in quotes", "\"a\nb\"", "%%\"a%0Ab\""},
  };
  const std::string dir = vyrtest::MakeTempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/values.ini";
    WriteFile(path, "[S]\r\nk = old\r\n");
    ProfileEditor e = ProfileEditor::Open(path);
    e.WriteString("S", "k", c.value);
    e.WriteString("S", "new", c.value);
    e.Save();
    // The replaced key keeps its k = spacing, while the new key is written as new=.
    EXPECT_EQ(ReadFile(path), "[S]\r\nk = " + c.stored + "\r\nnew=" + c.stored + "\r\n");
    const ProfileSnapshot p = ProfileSnapshot::Read(path);
    EXPECT_EQ(p.Value("S", "k"), c.value);
    EXPECT_EQ(p.Value("S", "new"), c.value);
    EXPECT_EQ(p.SectionLines("S").at(1), "new=" + c.stored);
    // ValueOf turns stored text back into the value without a file.
    EXPECT_EQ(ProfileFiles::ValueOf(c.stored), c.value);
  }
}

TEST(ProfileFiles, BareNamesLiveInTheConfigFolderWhateverTheirLetterCase) {
  // Relies on the test environment setting XDG_CONFIG_HOME; the profile folder is vyr under it.
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  const std::string folder = config + "/vyr";
  EXPECT_EQ(ProfileFiles::ConfigFolder(), folder);
  EXPECT_EQ(ProfileFiles::ResolvePath("Vyr32.ini"), folder + "/Vyr32.ini");
  // Only a bare name is placed in the config folder; a relative or absolute path stays as given.
  EXPECT_EQ(ProfileFiles::ResolvePath("./Vyr32.ini"), "./Vyr32.ini");
  EXPECT_EQ(ProfileFiles::ResolvePath("/etc/x.ini"), "/etc/x.ini");

  // The first write creates the folder.
  ASSERT_FALSE(fs::exists(folder));
  // The first write creates both the folder and the file, with CR LF line ends.
  WriteProfileString("vyr32.ini", "Options", "Depth", "3");
  EXPECT_EQ(ReadFile(folder + "/vyr32.ini"), "[Options]\r\nDepth=3\r\n");

  for (const char* name : {"Vyr32.ini", "VYR32.INI", "vyr32.ini"}) {
    SCOPED_TRACE(name);
    // Once vyr32.ini exists, every spelling of the name resolves to it.
    EXPECT_EQ(ProfileFiles::ResolvePath(name), folder + "/vyr32.ini");
    EXPECT_EQ(ProfileSnapshot::Read(name).Int("options", "depth", 0), 3);
  }
  WriteProfileString("VYR32.INI", "Options", "Mode", "fast");
  // The write under another spelling updated the existing file instead of making a second one.
  EXPECT_EQ(FilesIn(folder), std::set<std::string>{"vyr32.ini"});
  EXPECT_EQ(ReadFile(folder + "/vyr32.ini"), "[Options]\r\nDepth=3\r\nMode=fast\r\n");

  // Without XDG_CONFIG_HOME (or with a relative one, which the base directory rules ignore).
  const std::string home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is ignored like an unset one, so HOME/.config/vyr is used.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  EXPECT_EQ(ProfileFiles::ConfigFolder(), home + "/.config/vyr");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ProfileFiles::ConfigFolder(), home + "/.config/vyr");
  WriteProfileString("Tasks.ini", "T", "k", "v");
  EXPECT_EQ(ReadFile(home + "/.config/vyr/Tasks.ini"), "[T]\r\nk=v\r\n");
  // Restores the variable for later tests.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST(ProfileEditor, SaveReplacesTheFileAndKeepsItsPermissions) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string path = dir + "/opts.ini";
  WriteFile(path, "\xEF\xBB\xBF[S]\nk=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ProfileEditor e = ProfileEditor::Open(path);
  EXPECT_EQ(e.Path(), path);
  e.WriteString("S", "k", "2");
  e.Save();
  EXPECT_EQ(ReadFile(path), "[S]\nk=2\n");  // the byte-order mark is not written back
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Save keeps the 0640 mode the file had.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left next to it.
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"opts.ini"});

}

// A link planted where a profile is saved is replaced by the profile; the file it names, or the
// one it would create, is never written.
TEST(ProfileEditor, SavingOverALinkNeverWritesThroughIt) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string victim = dir + "/victim";
  WriteFile(victim, "precious\n");
  ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
  fs::create_symlink(victim, dir + "/link.ini");
  fs::create_symlink(dir + "/not yet", dir + "/dangling.ini");
  for (const char* name : {"/link.ini", "/dangling.ini"}) {
    SCOPED_TRACE(name);
    WriteProfileString(dir + name, "S", "k", "3");
    // Each link is replaced by a regular file holding the profile.
    EXPECT_FALSE(fs::is_symlink(dir + name));
    EXPECT_EQ(ProfileSnapshot::Read(dir + name).Value("S", "k"), "3");
    struct stat st {};
    ASSERT_EQ(::stat((dir + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a new file, not the link target's mode";
  }
  // The file the link named keeps its bytes, and nothing is created where the dangling link
  // pointed.
  EXPECT_EQ(ReadFile(victim), "precious\n");
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"victim", "link.ini", "dangling.ini"}));
}

TEST(ProfileEditor, AFailedSaveNamesTheFileAndLeavesTheOldOneIntact) {
  const std::string dir = vyrtest::MakeTempDir();
  WriteFile(dir + "/plain", "not a folder");
  fs::create_directory(dir + "/folder.ini");
  WriteFile(dir + "/folder.ini/inside", "x");
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"the target is a folder", dir + "/folder.ini"},
      {"its folder is missing", dir + "/missing/opts.ini"},
      {"its folder is a file", dir + "/plain/opts.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty() goes as far as the rename; Open() stops at a target it cannot read.
    for (ProfileEditor e : {ProfileEditor::Empty(c.path), ProfileEditor::Open(c.path)}) {
      e.WriteString("S", "k", "v");
      try {
        e.Save();
        ADD_FAILURE() << "saved";
      } catch (const ProfileWriteError& err) {
        // The error carries the path and names it in its message.
        EXPECT_EQ(err.Path(), c.path);
        EXPECT_NE(std::string(err.what()).find(c.path), std::string::npos) << err.what();
      }
    }
  }
  // None of the failed saves disturbed what was already there.
  EXPECT_EQ(ReadFile(dir + "/plain"), "not a folder");
  EXPECT_EQ(FilesIn(dir + "/folder.ini"), std::set<std::string>{"inside"});
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"plain", "folder.ini"}));
}

TEST(ProfileEditor, AWriteThatRunsOutOfSpaceLeavesTheOldFileAndNoTemporaryFile) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string path = dir + "/opts.ini";
  const std::string original = "[S]\r\nk=1\r\n";
  WriteFile(path, original);
  ProfileEditor e = ProfileEditor::Open(path);
  for (int i = 0; i < 200; ++i) e.WriteString("S", "key" + std::to_string(i), std::string(100, 'v'));

  // A file size limit makes the write fail part way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 4096 bytes is well below the roughly 20 KB that 200 keys with 100-byte values take, so the
  // save fails part way.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(e.Save(), ProfileWriteError);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  // The old file is still whole and no temporary file remains.
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"opts.ini"});
  e.Save();  // the same edits go through once there is room
  EXPECT_EQ(ReadFile(path), e.Bytes());
}

TEST(ProfileEditor, ASecondByteOrderMarkStaysTextThroughAnEdit) {
  // A file with two marks: the second is text of the first line and must stay so after a save.
  const std::string twoMarks = "\xEF\xBB\xBF\xEF\xBB\xBF[Bp]\r\nk\rw=1\n";
  ProfileEditor editor = ProfileEditor::FromBytes("/x/y.ini", twoMarks);
  // No section is named Bp, because the second mark is text of its header line, so the delete
  // finds nothing.
  editor.DeleteKey("Bp", "w");
  const ProfileSnapshot before = ProfileSnapshot::Parse(twoMarks);
  const ProfileSnapshot after = ProfileSnapshot::Parse(editor.Bytes());
  EXPECT_EQ(before.SectionNames(), after.SectionNames());
  EXPECT_FALSE(after.HasSection("Bp"));  // the header line starts with a mark, so it is no header
  // The bytes keep both marks: a reader drops only a leading one, so without the first mark the
  // next read would drop the second and turn [Bp] into a header.
  EXPECT_EQ(editor.Bytes().substr(0, 6), twoMarks.substr(0, 6));
}

// The rules' external variables (filename, filepath, extension, owner, filetype) on real files
// and archive members: a rule on each matches the object it names and no other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "morvex/Engine.h"
#include "morvex/FileType.h"
#include "morvex/ObjectVariables.h"
#include "morvex/YaraLibrary.h"
#include "support/ArchiveMaker.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace morvex {
namespace {

// text_in_txt needs both its string and the .txt extension, and text_or_name matches by name alone
// because its string never occurs in the test files, so these two show a variable combined with a
// string match.
const char* const kRules = R"(
rule name_is_target { condition: filename == "target.bin" }
rule path_is_deep { condition: filepath endswith "/deep/place/file.dat" }
rule extension_scr { condition: extension == ".scr" }
rule owner_nobody { condition: owner == "nobody" }
rule owner_unknown { condition: owner == "" and filename == "orphan.dat" }
rule type_exe { condition: filetype == "EXE" }
rule type_dll { condition: filetype == "DLL" }
rule type_elf { condition: filetype == "ELF" }
rule member_named { condition: filename == "inner.txt" and filepath endswith ".zip/docs/inner.txt" }
rule text_in_txt { strings: $a = "marker-text" condition: $a and extension == ".txt" }
rule text_or_name { strings: $a = "never-here" condition: $a or filename == "either.bin" }
)";

// A 512-byte, otherwise zeroed header that FileType names EXE or DLL; the two differ only in the
// byte at 0x80 + 23, which is 0x21 for a DLL and 0x01 otherwise.
std::string Pe(bool dll) {
  std::string b(0x200, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  b[0x3c] = '\x80';
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  b[0x84] = '\x4c';  // i386
  b[0x85] = '\x01';
  b[0x80 + 22] = '\x02';  // executable image
  b[0x80 + 23] = dll ? '\x21' : '\x01';
  return b;
}

class RuleVariables : public testing::Test {
 protected:
  // A filesLoaded of 1 shows the rules compiled with the variables; without it every case below
  // would find nothing. The member test below expects member results under archive mode 1.
  void SetUp() override {
    ASSERT_TRUE(yara_.ready());
    engine_.StartWith({{"variables.yar", kRules}});
    ASSERT_EQ(engine_.filesLoaded(), 1) << "the variables are defined for the compiler";
    engine_.SetArchiveMode(1);
    dir_ = vyrtest::MakeTempDir();
  }

  // Creates any parent folders, so a name such as other/target.bin lands in a subfolder of dir_.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    vyrtest::WriteFile(path, bytes);
    return path;
  }
  // The cases compare this text with the one rule expected, or with empty when none should match.
  std::string Found(const std::string& path) {
    return std::string(engine_.Scan(path, MORVEX_ACTION_EXAMINE).text);
  }

  YaraLibrary yara_;
  std::atomic<bool> stop_{false};
  // Declared after stop_ and built from it, so stop_ already exists when this constructor runs;
  // reordering the two members would break that.
  Engine engine_{stop_};
  std::string dir_;
};

TEST_F(RuleVariables, EachVariableNamesItsObjectAndNoOther) {
  const struct {
    const char* name;
    std::string bytes;
    const char* found;
  } cases[] = {
      {"target.bin", "plain", "name_is_target"},
      {"other/target.bin", "plain", "name_is_target"},
      {"target.bin.old", "plain", ""},
      {"deep/place/file.dat", "plain", "path_is_deep"},
      {"file.dat", "plain", ""},
      {"Screen.SCR", "plain", "extension_scr"},
      {"archive.scr.gz", "plain", ""},
      {".scr", "plain", ""},  // a hidden file, no extension
      {"scr", "plain", ""},
      {"prog", Pe(false), "type_exe"},
      {"lib", Pe(true), "type_dll"},
      {"elf", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0'), "type_elf"},
      {"dos", "MZ-but-short", "type_exe"},
      {"text", "plain", ""},
      {"note.txt", "a marker-text here", "text_in_txt"},
      {"note.dat", "a marker-text here", ""},
      {"either.bin", "anything", "text_or_name"},
      {"neither.bin", "anything", ""},
  };
  // SCOPED_TRACE labels each failure with its case's name, and the loop goes on through every case
  // after a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Found(Put(c.name, c.bytes)), c.found);
  }
}

TEST_F(RuleVariables, OwnerIsTheUserNameOrEmpty) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files away takes root";
  const std::string mine = Put("mine.dat", "plain");
  const std::string nobodys = Put("nobodys.dat", "plain");
  const std::string orphan = Put("orphan.dat", "plain");
  const std::string orphanOfMine = Put("other/orphan.dat", "plain");
  // The test expects id 65534 to be named nobody, and 54321 to belong to no user, which gives an
  // empty owner.
  ASSERT_EQ(chown(nobodys.c_str(), 65534, 65534), 0);
  // An id that no user has.
  ASSERT_EQ(chown(orphan.c_str(), 54321, 54321), 0);
  EXPECT_EQ(Found(mine), "");
  EXPECT_EQ(Found(nobodys), "owner_nobody");
  EXPECT_EQ(Found(orphan), "owner_unknown");
  // orphanOfMine has the same file name as orphan but keeps its owner, so owner_unknown needs the
  // empty owner and not the name alone.
  EXPECT_EQ(Found(orphanOfMine), "");
}

// A member is named by its own name; the archive and the other members are not.
TEST_F(RuleVariables, ArchiveMembersGetTheirOwnNames) {
  const std::string zip = Put("pack.zip", vyrtest::MakeArchive({"zip"}, {{"docs/inner.txt", "plain"},
                                                                          {"docs/evil.scr", "plain"},
                                                                          {"docs/other.txt", "plain"},
                                                                          {"prog", Pe(false)}}));
  // Findings of members come back in memberViruses in archive order: inner.txt by name and path,
  // evil.scr by extension, prog by type, while other.txt matches nothing.
  const ScanOutcome outcome = engine_.Scan(zip, MORVEX_ACTION_EXAMINE);
  EXPECT_EQ(std::string(outcome.text), "") << "the archive itself";
  std::vector<std::string> members(outcome.memberViruses.begin(), outcome.memberViruses.end());
  EXPECT_EQ(members, (std::vector<std::string>{"member_named", "extension_scr", "type_exe"}));
  // The archive's own name again for the next object.
  EXPECT_EQ(Found(Put("inner.txt", "plain")), "");
}

TEST(ObjectVariables, NamesFromAPath) {
  const struct {
    const char* path;
    const char* filename;
    const char* extension;
  } cases[] = {
      {"/a/b/Report.PDF", "Report.PDF", ".pdf"},
      {"/a/b.d/noext", "noext", ""},
      {"/a/.profile", ".profile", ""},
      {"/a/trailing.", "trailing.", ""},
      {"/a/x.tar.gz", "x.tar.gz", ".gz"},
      {"a.zip/dir/m.EXE", "m.EXE", ".exe"},
      {"plain", "plain", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The cases show filename as the text after the last slash, or the whole path without one, and
    // extension as the last dot suffix lowercased; a leading dot or a trailing dot gives no
    // extension.
    const ObjectVariables v = ObjectVariables::ForPath(c.path, "someone");
    EXPECT_EQ(v.filepath, c.path);
    EXPECT_EQ(v.filename, c.filename);
    EXPECT_EQ(v.extension, c.extension);
    EXPECT_EQ(v.owner, "someone");
  }
}

TEST(FileType, NamesWhatTheHeaderSays) {
  const struct {
    std::string bytes;
    const char* type;
  } cases[] = {
      {Pe(false), "EXE"},
      {Pe(true), "DLL"},
      {"MZ", "EXE"},
      {std::string("\x7f" "ELF", 4), "ELF"},
      {std::string("\xcf\xfa\xed\xfe", 4), "MACHO"},
      {"%PDF-1.7", "PDF"},
      {std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), "OLE"},
      {"PK\x03\x04", "ZIP"},
      {"Rar!\x1a\x07\x01", "RAR"},
      {std::string("7z\xbc\xaf\x27\x1c", 6), "7Z"},
      {"\x1f\x8b\x08", "GZIP"},
      {"#!/bin/sh", "SCRIPT"},
      {"plain text", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // An empty buffer yields the empty type, as does text without a known signature.
    EXPECT_EQ(FileType(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.type);
  }
}

}  // namespace
}  // namespace morvex

// Loading base files: broken, empty and missing bases, metadata, reloading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "bases/samples/DemoSamples.h"
#include "support/TestFolders.h"
#include "tests/morvex/EngineLibrary.h"

namespace fs = std::filesystem;

namespace morvextest {
namespace {

// Returns the full path it wrote, so a call can be passed straight to Scan or kept for later
// reads; a second Put of the same name overwrites the file.
std::string Put(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  vyrtest::WriteFile(path, bytes);
  return path;
}

// Every file placed here must be left out. The counts checked below are those of the program
// folder's own bases, so any of these files loading would raise them.
TEST(MorvexBase, BrokenBaseFilesAreSkippedAndNotCounted) {
  const std::string program = vyrtest::MakeProgramFolder();
  const std::string bases = program + "/bases";
  Put(bases, "a_syntax.yar", "rule broken { condition: }\n");
  Put(bases, "b_undefined.yara", "rule uses_missing { condition: missing_rule }\n");
  // An include that would work if includes were allowed: an absolute path to a good base.
  Put(bases, "c_include.yar",
      "include \"" + bases + "/default.yar\"\nrule after_include { condition: true }\n");
  // sizeof counts the literal's closing NUL, so taking one away keeps only the NUL in the middle:
  // the file holds a rule, a NUL byte, then an unfinished rule.
  static const char kNulInside[] = "rule nul_inside { condition: true }\n\0rule x {";
  Put(bases, "d_nul.yar", std::string(kNulInside, sizeof kNulInside - 1));
  // A folder whose name ends in .yar, so going by the extension alone would try to read it.
  fs::create_directory(bases + "/e_folder.yar");
  Put(bases, "notes.txt", "rule not_a_base { condition: true }\n");
  Put(bases, "z_syntax.yar", "rule late_broken { strings: $a = \"x\" condition: $b }\n");
  Put(bases, "z_unknown_module.yar", "import \"no_such_module\"\nrule m { condition: true }\n");

  EngineLibrary engine(program);
  engine.Start();
  EXPECT_EQ(engine.librariesLoaded, 2) << "the default and the heuristic base";
  EXPECT_EQ(engine.virusesKnown, 3);
  const std::string dir = vyrtest::MakeTempDir();
  // The default bases still detect after the broken files were skipped, so one bad file does not
  // stop the good ones from loading.
  const ScanResult eicar = engine.Scan(Put(dir, "e", vyrdemo::EicarTestFile()));
  EXPECT_EQ(eicar.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(eicar.name, "EICAR-Test-File");
  EXPECT_EQ(engine.Scan(Put(dir, "c", "clean")).status, MORVEX_RESULT_NOTHING);
}

// Each file left out is named with libyara's message and line, on every start: also when the
// compiled cache is what loads.
TEST(MorvexBase, BaseFilesLeftOutAreNamedWithTheReason) {
  const std::string program = vyrtest::MakeProgramFolder();
  const std::string bases = program + "/bases";
  Put(bases, "a_syntax.yar", "rule fine { condition: true }\n\nrule broken { condition: }\n");
  Put(bases, "b_undefined.yara", "rule uses_missing { condition: missing_rule }\n");
  // Rules with strings, which the first pass splits from the others: the file is still judged
  // whole, as libyara reads it.
  Put(bases, "c_twice.yar", "rule twice { strings: $a = \"t-one\" condition: $a }\n"
                            "rule twice { strings: $a = \"t-two\" condition: $a }\n");
  Put(bases, "c_forward.yar", "rule early { strings: $a = \"f-early\" condition: $a and late }\n"
                              "rule late { strings: $b = \"f-late\" condition: $b }\n");
  static const char kNulInside[] = "rule nul_inside { condition: true }\n\0rule x {";
  Put(bases, "d_nul.yar", std::string(kNulInside, sizeof kNulInside - 1));
  fs::create_directory(bases + "/e_folder.yar");
  // The report is one line per file, in file-name order, which puts c_forward before c_twice.
  const std::string expected =
      "a_syntax.yar: line 3: syntax error\n"
      "b_undefined.yara: line 1: undefined identifier \"missing_rule\"\n"
      "c_forward.yar: line 1: undefined identifier \"late\"\n"
      "c_twice.yar: line 2: duplicated identifier \"twice\"\n"
      "d_nul.yar: line 2: the file holds a NUL byte\n"
      "e_folder.yar: cannot be read (not a regular file, unreadable or larger than 256 MiB)\n";
  // The first start compiles and writes compiled.cache; the second loads from it. The report must
  // read the same both times, so the problems have to come back with the cache and not only from
  // compiling.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "compiled" : "from the cache");
    EngineLibrary engine(program);
    // baseProblems is called below, so it must not be null.
    ASSERT_NE(engine.baseProblems, nullptr);
    engine.Start();
    EXPECT_EQ(engine.librariesLoaded, 2);
    EXPECT_EQ(std::string(engine.baseProblems()), expected);
  }
  // Shows the second round really had a cache to load from.
  ASSERT_TRUE(fs::exists(bases + "/compiled.cache"));
  // Nothing to say once every file loads.
  fs::remove(bases + "/a_syntax.yar");
  fs::remove(bases + "/b_undefined.yara");
  fs::remove(bases + "/c_twice.yar");
  fs::remove(bases + "/c_forward.yar");
  fs::remove(bases + "/d_nul.yar");
  fs::remove(bases + "/e_folder.yar");
  EngineLibrary engine(program);
  engine.Start();
  EXPECT_EQ(std::string(engine.baseProblems()), "");
}

// Windows editors start UTF-8 files with a byte order mark.
TEST(MorvexBase, AByteOrderMarkDoesNotKeepABaseFromLoading) {
  const std::string program = vyrtest::MakeProgramFolder(true, false);
  fs::create_directory(program + "/bases");
  // The first three bytes are the UTF-8 byte order mark; the rule after them must still load as
  // one library and detect.
  Put(program + "/bases", "marked.yar",
      "\xEF\xBB\xBFrule marked { strings: $a = \"bom-marked-text\" condition: $a }\n");
  EngineLibrary engine(program);
  engine.Start();
  EXPECT_EQ(engine.librariesLoaded, 1);
  const std::string dir = vyrtest::MakeTempDir();
  EXPECT_EQ(engine.Scan(Put(dir, "f", "..bom-marked-text..")).name, "marked");
}

// The first folder has an empty bases folder, and the second has no bases folder created here;
// both must start with nothing known.
TEST(MorvexBase, NoBasesGiveAnEngineThatKnowsNothingAndStillAnswers) {
  const std::string emptyBases = vyrtest::MakeProgramFolder(true, false);
  fs::create_directory(emptyBases + "/bases");
  for (const std::string& program : {emptyBases, vyrtest::MakeProgramFolder(true, false)}) {
    SCOPED_TRACE(program);
    EngineLibrary engine(program);
    engine.Start();
    EXPECT_EQ(engine.virusesKnown, 0);
    EXPECT_EQ(engine.librariesLoaded, 0);
    EXPECT_EQ(engine.kernelVersion, 100);
    ASSERT_NE(engine.currentObject, nullptr);
    const std::string dir = vyrtest::MakeTempDir();
    // With no rules, even EICAR under a delete action is reported as nothing: the file is counted
    // as tested and left in place.
    const ScanResult r = engine.Scan(Put(dir, "e", vyrdemo::EicarTestFile()), MORVEX_ACTION_DELETE);
    EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
    EXPECT_EQ(r.filesTested, 1);
    EXPECT_TRUE(fs::exists(dir + "/e"));
    // A path that does not exist gives an I/O error, not a clean result.
    EXPECT_EQ(engine.Scan(dir + "/missing").status, MORVEX_RESULT_IO_ERROR);
    // Stopping and destroying an engine that knows nothing is part of the run and must not fail.
    engine.stopScan();
    engine.destroy();
  }
}

// Metadata decides name, kind and cure; a virus outranks a suspicious pattern.
TEST(MorvexBase, MetadataDecidesTheResult) {
  const std::string program = vyrtest::MakeProgramFolder(true, false);
  fs::create_directory(program + "/bases");
  Put(program + "/bases", "test.yar", R"(
rule Odd_Bytes { meta: kind = "suspicious" name = "Odd.Bytes"
  strings: $a = "ODD" condition: $a }
rule Bare_Rule { strings: $a = "BARE" condition: $a }
rule Named_Virus { meta: name = "Named.Virus" cure = "strip-appended"
  strings: $a = "NAMED" condition: $a }
rule Strip_No_Size { meta: cure = "strip-prepended" strings: $a = "NOSIZE" condition: $a }
private rule Helper { strings: $a = "HELP" condition: $a }
rule Uses_Helper { meta: kind = "suspicious" condition: Helper }
)");
  EngineLibrary engine(program);
  engine.Start();
  // Six rules, but the private Helper only feeds Uses_Helper and is not counted.
  EXPECT_EQ(engine.virusesKnown, 5) << "the private rule is no virus";
  EXPECT_EQ(engine.librariesLoaded, 1);

  const std::string dir = vyrtest::MakeTempDir();
  const struct {
    const char* bytes;
    uint8_t status;
    const char* name;
    uint8_t cureCode;
  } cases[] = {
      {"..ODD..", MORVEX_RESULT_SUSPICIOUS, "Odd.Bytes", MORVEX_CURE_NONE},
      {"..BARE..", MORVEX_RESULT_INFECTED, "Bare_Rule", MORVEX_CURE_NOT_CURABLE},
      {"..ODD..BARE..", MORVEX_RESULT_INFECTED, "Bare_Rule", MORVEX_CURE_NOT_CURABLE},
      // No body size: the engine cannot know what to cut.
      {"..NAMED..", MORVEX_RESULT_INFECTED, "Named.Virus", MORVEX_CURE_NOT_CURABLE},
      {"..NOSIZE..", MORVEX_RESULT_INFECTED, "Strip_No_Size", MORVEX_CURE_NOT_CURABLE},
      {"..HELP..", MORVEX_RESULT_SUSPICIOUS, "Uses_Helper", MORVEX_CURE_NONE},
  };
  // Each case overwrites the same file and asks for a cure. Nothing is treated and the bytes stay
  // as written. A rule with no name meta is reported by its identifier. Of the four infected
  // results, Bare_Rule comes twice, so only three marks are set, which the count of 3 checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string path = Put(dir, "f", c.bytes);
    const ScanResult r = engine.Scan(path, MORVEX_ACTION_CURE);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.cureCode, c.cureCode);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_NONE);
    // Cure was asked for, yet the file must be unchanged, since every case ends not curable or
    // with no cure.
    EXPECT_EQ(vyrtest::ReadFile(path), c.bytes);
  }
  // Suspicious findings are not viruses: they set no mark and count nothing.
  EXPECT_EQ(engine.virusCount, 3);
}

TEST(MorvexBase, StartingAgainReloadsTheBases) {
  const std::string program = vyrtest::MakeProgramFolder();
  EngineLibrary engine(program);
  engine.Start();
  // The object pointer from the first start is kept so the restart can be checked against it.
  const char* firstObject = engine.currentObject;
  const std::string dir = vyrtest::MakeTempDir();
  const std::string sample = Put(dir, "s", "..EXTRA..");
  // Before the new base exists, the sample matches nothing.
  EXPECT_EQ(engine.Scan(sample).status, MORVEX_RESULT_NOTHING);

  // One more file with one rule raises the counts from 2 libraries and 3 viruses to 3 and 4 on the
  // next Start.
  Put(program + "/bases", "extra.yar", "rule Extra { strings: $a = \"EXTRA\" condition: $a }\n");
  engine.Start();
  EXPECT_EQ(engine.librariesLoaded, 3);
  EXPECT_EQ(engine.virusesKnown, 4);
  // A restart must keep the same object pointer, not allocate a new one.
  EXPECT_EQ(engine.currentObject, firstObject) << "the host's timer may still hold it";
  EXPECT_EQ(engine.Scan(sample).name, "Extra");
}

// Many viruses with different names: the marks stay inside the 10,000-byte table.
TEST(MorvexBase, MarksStayInsideTheTable) {
  const int kRules = 1200;
  const std::string program = vyrtest::MakeProgramFolder(true, false);
  fs::create_directory(program + "/bases");
  std::string rules;
  // Each rule has its own marker string and its own name, so every scan below should hit exactly
  // one rule.
  for (int i = 0; i < kRules; ++i)
    rules += "rule r" + std::to_string(i) + " { meta: name = \"Mark." + std::to_string(i) +
             "\" strings: $a = \"<mark-" + std::to_string(i) + ">\" condition: $a }\n";
  Put(program + "/bases", "many.yar", rules);
  EngineLibrary engine(program);
  engine.Start();
  ASSERT_EQ(engine.virusesKnown, kRules);

  const std::string dir = vyrtest::MakeTempDir();
  // ASSERT stops at the first miss, so one failure is not repeated up to 1200 times.
  for (int i = 0; i < kRules; ++i) {
    const ScanResult r = engine.Scan(Put(dir, "f", "<mark-" + std::to_string(i) + ">"));
    ASSERT_EQ(r.name, "Mark." + std::to_string(i));
  }
  // The set bits across the whole marks table are counted. virusCount must equal them, one per
  // newly set mark. More than 1080 of the 1200 names must land on distinct bits, and GuardsIntact
  // checks that nothing was written outside the table.
  int bitsSet = 0;
  for (size_t i = 0; i < MORVEX_MARKS_BYTES; ++i) bitsSet += __builtin_popcount(engine.table()[i]);
  EXPECT_EQ(engine.virusCount, bitsSet) << "one count per newly set mark";
  EXPECT_GT(bitsSet, kRules * 9 / 10);
  EXPECT_TRUE(engine.GuardsIntact());
}

}  // namespace
}  // namespace morvextest

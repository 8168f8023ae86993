// Detection through the C interface: results, unreadable objects, marks, path bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bases/samples/DemoSamples.h"
#include "support/TestFolders.h"
#include "tests/morvex/StartedEngine.h"

namespace morvextest {
namespace {

// Each test gets a freshly started engine and an empty temporary folder from StartedEngine, so
// marks and counts never carry over between tests.
class MorvexScan : public StartedEngine {};

// Before any scan, the counters set at start describe the default base, and the current object is
// an empty string rather than null.
TEST_F(MorvexScan, StartReportsTheDefaultBase) {
  EXPECT_EQ(engine->kernelVersion, 100);
  EXPECT_EQ(engine->virusesKnown, 3);
  EXPECT_EQ(engine->librariesLoaded, 2) << "the default and the heuristic base";
  ASSERT_NE(engine->currentObject, nullptr);
  EXPECT_STREQ(engine->currentObject, "");
}

// The samples the build ships are what the default base is meant to find.
TEST_F(MorvexScan, ShippedSamplesGiveTheirResults) {
  // One row per shipped sample, with the status, virus name and cure code it must give.
  struct Case {
    const char* file;
    uint8_t status;
    const char* name;
    uint8_t cureCode;
  };
  const Case cases[] = {
      {"eicar.com", MORVEX_RESULT_INFECTED, "EICAR-Test-File", MORVEX_CURE_NOT_CURABLE},
      {"demo-appended.exe", MORVEX_RESULT_INFECTED, "Demo.Append", MORVEX_CURE_CURABLE},
      {"demo-prepended.com", MORVEX_RESULT_INFECTED, "Demo.Prepend", MORVEX_CURE_CURABLE},
      {"demo-host.exe", MORVEX_RESULT_NOTHING, "", MORVEX_CURE_NONE},
      {"clean.txt", MORVEX_RESULT_NOTHING, "", MORVEX_CURE_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Samples are read from the built program's samples folder, not the temporary one.
    const ScanResult r = engine->Scan(vyrtest::BuiltProgramFolder() + "/samples/" + c.file);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.cureCode, c.cureCode);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_NONE);
    EXPECT_EQ(r.filesTested, 1);
    // None of these files is an archive, so the kind stays 0, and each one counts as one file
    // tested.
    EXPECT_EQ(r.archiveKind, 0);
  }
}

// Near misses of each rule: the layouts must be matched exactly, not just a marker.
TEST_F(MorvexScan, NearMissesAreClean) {
  const std::string host = vyrdemo::DemoHost();
  const std::string eicar = vyrdemo::EicarTestFile();
  std::string wrongLength = vyrdemo::InfectAppended(host);
  // XOR with 1 flips the lowest bit of the byte 16 past the host's end, inside the appended body,
  // at the spot the case name treats as its length.
  wrongLength[host.size() + 16] ^= 1;
  // A leading blank moves the whole prepended body one byte off the start of the file.
  std::string shiftedHead = " " + vyrdemo::InfectPrepended(host);
  const struct {
    const char* name;
    std::string bytes;
    uint8_t status;
  } cases[] = {
      {"eicar with trailing blanks", eicar + " \r\n\t", MORVEX_RESULT_INFECTED},
      {"eicar with trailing data", eicar + "x", MORVEX_RESULT_NOTHING},
      {"eicar inside a larger file", std::string(10, 'a') + eicar, MORVEX_RESULT_NOTHING},
      {"eicar over 128 bytes", eicar + std::string(61, ' '), MORVEX_RESULT_NOTHING},
      {"append body with a wrong length", wrongLength, MORVEX_RESULT_NOTHING},
      {"append body not at the end", vyrdemo::InfectAppended(host) + "x", MORVEX_RESULT_NOTHING},
      {"prepend body not at the start", shiftedHead, MORVEX_RESULT_NOTHING},
      {"empty host appended", vyrdemo::InfectAppended(""), MORVEX_RESULT_INFECTED},
      {"empty file", "", MORVEX_RESULT_NOTHING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is written to the same file "f" and overwrites it; even the empty file counts as
    // one file tested.
    const ScanResult r = engine->Scan(Put("f", c.bytes));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.filesTested, 1);
  }
}

TEST_F(MorvexScan, UnreadableObjectsGiveAnInputOutputError) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would hang here
  const std::string link = dir + "/link";
  // The link points to a real EICAR file, so an infected result here would mean the link was
  // followed.
  ASSERT_EQ(symlink(Put("eicar", vyrdemo::EicarTestFile()).c_str(), link.c_str()), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir + "/missing", std::strerror(ENOENT)},
      {dir, std::strerror(EISDIR)},
      {fifo, "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
      {link, "Symbolic link, not followed"},
      {"", std::strerror(ENOENT)},
  };
  // Every case, including the empty path, must fail before any bytes are examined: IO error, no
  // file tested, and the message in the name field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ScanResult r = engine->Scan(c.path);
    EXPECT_EQ(r.status, MORVEX_RESULT_IO_ERROR);
    EXPECT_EQ(r.name, c.message);
    EXPECT_EQ(r.filesTested, 0);
    EXPECT_EQ(r.cureCode, MORVEX_CURE_NONE);
  }
}

// The EICAR scan first leaves a virus name behind, and the clean scan must replace it with an
// empty name.
TEST_F(MorvexScan, CleanResultLeavesAnEmptyName) {
  engine->Scan(Put("eicar", vyrdemo::EicarTestFile()));
  const ScanResult r = engine->Scan(Put("clean", "hello"));
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.cureCode, MORVEX_CURE_NONE);
}

// 32-bit FNV-1a with its standard offset basis and prime; the empty string hashes to the offset
// basis itself.
uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : s) h = (h ^ c) * 0x01000193u;
  return h;
}

bool MarkSet(EngineLibrary& e, const std::string& name) {
  // The hash modulo 80000 picks one bit; for example, bit 79999 would be byte 9999, bit 7.
  const uint32_t bit = Fnv1a(name) % 80000;
  return e.table()[bit / 8] & (1u << (bit % 8));
}

// A second body of EICAR (with a trailing newline, which is allowed) and a repeat scan of the
// appended file must not raise the count, which grows only on a name not yet marked.
TEST_F(MorvexScan, VirusCountCountsDistinctVirusesOnce) {
  const std::string host = vyrdemo::DemoHost();
  const std::string eicar1 = Put("e1", vyrdemo::EicarTestFile());
  const std::string eicar2 = Put("e2", vyrdemo::EicarTestFile() + "\n");
  const std::string appended = Put("a", vyrdemo::InfectAppended(host));
  const std::string prepended = Put("p", vyrdemo::InfectPrepended(host));

  engine->Scan(eicar1);
  EXPECT_EQ(engine->virusCount, 1);
  EXPECT_TRUE(MarkSet(*engine, "EICAR-Test-File"));
  engine->Scan(eicar2);
  EXPECT_EQ(engine->virusCount, 1) << "second body of the same virus";
  engine->Scan(appended);
  engine->Scan(prepended);
  engine->Scan(appended);
  EXPECT_EQ(engine->virusCount, 3);
  EXPECT_TRUE(MarkSet(*engine, "Demo.Append"));
  EXPECT_TRUE(MarkSet(*engine, "Demo.Prepend"));
  int bitsSet = 0;
  // Exactly three bits set in the whole table means one mark per distinct name and no stray
  // writes.
  for (size_t i = 0; i < MORVEX_MARKS_BYTES; ++i) bitsSet += __builtin_popcount(engine->table()[i]);
  EXPECT_EQ(bitsSet, 3);
  EXPECT_TRUE(engine->GuardsIntact());
}

// The path is passed with an explicit length, and the bytes just past that length name a clean
// decoy file that also exists.
TEST_F(MorvexScan, PathsAreBytesOfTheGivenLength) {
  // Not valid UTF-8, and followed in memory by bytes that are not part of the path.
  const std::string path = Put(std::string("inf\xff\xfe\x80.bin"), vyrdemo::EicarTestFile());
  const std::string withTail = path + ".clean-decoy";
  vyrtest::WriteFile(withTail, "clean");
  // Only path.size() bytes count, so an infected result shows the engine stopped at the length
  // instead of reading on into the decoy name.
  const ScanResult r =
      engine->ScanBytes(withTail.data(), static_cast<int32_t>(path.size()), MORVEX_ACTION_EXAMINE);
  EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(r.name, "EICAR-Test-File");
  EXPECT_STREQ(engine->currentObject, path.c_str());
}

// The raw entry point is called with three engine modes and archive modes 0 and -1, and the result
// must be the same each time.
TEST_F(MorvexScan, EngineModeAndArchiveModeDoNotChangeResults) {
  const std::string eicar = Put("e", vyrdemo::EicarTestFile());
  for (uint32_t mode : {2343u, 2927u, 4095u}) {
    for (int32_t archive : {0, -1}) {
      // The name starts out empty; the engine fills in data, which the test releases with free.
      MvString name{0, nullptr};
      MvString objectPath{static_cast<int32_t>(eicar.size()), const_cast<char*>(eicar.data())};
      uint8_t skip = 0, cure = 0, status = 0, treat = 0;
      // kind starts at 5, so reading 0 afterwards shows the call really wrote it.
      int32_t count = 0, kind = 5, tested = 0;
      // The marks table and the count are passed both as inputs and as outputs, so the call
      // updates them in place.
      engine->toolsScan(objectPath, 0, mode, archive, engine->table(), count, &skip, &name, &cure,
                        engine->table(), &status, &count, &treat, &kind, &tested);
      EXPECT_EQ(status, MORVEX_RESULT_INFECTED);
      EXPECT_EQ(kind, 0);
      EXPECT_EQ(tested, 1);
      std::free(name.data);
    }
  }
}

}  // namespace
}  // namespace morvextest

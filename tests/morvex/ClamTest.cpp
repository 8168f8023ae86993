// The ClamAV databases through the C interface: every database built here at test time, the
// container files from the clamav-testfiles package. libclamav's own finds, and the YARA bases'
// finds inside what libclamav takes out of a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "bases/samples/DemoSamples.h"
#include "support/ArchiveMaker.h"
#include "support/ClamSignatures.h"
#include "support/TestFolders.h"
#include "tests/morvex/EngineLibrary.h"
#include "tests/morvex/LargeInfected.h"

namespace morvextest {
namespace {

namespace fs = std::filesystem;
using vyrtest::BodySignature;
using vyrtest::HashSignature;
using vyrtest::Hex;
using vyrtest::Unofficial;

// A program folder whose bases are the shipped ones plus these files, each "name" relative to
// bases/ ("clamav/x.ndb", "x.yar").
std::string ProgramWith(const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string program = vyrtest::MakeProgramFolder();
  fs::create_directories(program + "/bases/clamav");
  for (const auto& [name, text] : files) vyrtest::WriteFile(program + "/bases/" + name, text);
  return program;
}

// Was the payload found in this file: as the file's own finding or in an object inside it?
bool Found(const ScanResult& result, const std::string& path, const std::string& name) {
  if (result.status == MORVEX_RESULT_INFECTED && result.name == name) return true;
  return std::any_of(indications.begin(), indications.end(), [&](const Indication& i) {
    return i.isInfected && i.message == name && i.object.rfind(path + "/", 0) == 0;
  });
}

class MorvexClam : public testing::Test {
 protected:
  void SetUp() override { dir = vyrtest::MakeTempDir(); }
  void StartWith(const std::vector<std::pair<std::string, std::string>>& files) {
    engine.reset();
    engine = std::make_unique<EngineLibrary>(ProgramWith(files));
    engine->Start();
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    vyrtest::WriteFile(path, bytes);
    return path;
  }
  // The files of the test corpus in which the payload was not found.
  std::vector<std::string> Missed(const std::string& name) {
    std::vector<std::string> missed;
    for (const std::string& path : vyrtest::ClamTestFiles()) {
      indications.clear();
      if (!Found(engine->Scan(path), path, name)) missed.push_back(fs::path(path).filename());
    }
    return missed;
  }

  std::unique_ptr<EngineLibrary> engine;
  std::string dir;
};

TEST_F(MorvexClam, EveryTestFileIsFoundBySignatureAndByYaraRuleInside) {
  ASSERT_EQ(vyrtest::ClamTestFiles().size(), 44u) << "the clamav-testfiles package";
  const std::string code = vyrtest::ClamCode();
  StartWith({{"clamav/code.ndb", BodySignature("VyrTest.ClamCode.Body", code, 10)}});
  if (engine->baseProblems) {
    EXPECT_STREQ(engine->baseProblems(), "");
  }
  EXPECT_EQ(Missed(Unofficial("VyrTest.ClamCode.Body")), std::vector<std::string>());

  // The same bytes as a YARA rule; the ClamAV database knows nothing of them, so every find is
  // the YARA bases' own, in the file or in what libclamav took out of it.
  StartWith({{"code.yar", "rule ClamCode { meta: name = \"VyrTest.ClamCode.Yara\" strings: $c = { " +
                              Hex(code) + " } condition: $c }\n"},
             {"clamav/other.hdb", HashSignature("VyrTest.Other", "other")}});
  EXPECT_EQ(Missed("VyrTest.ClamCode.Yara"), std::vector<std::string>());
}

TEST_F(MorvexClam, TheEnginesLimitsAreLibclamavs) {
  // The test program eight archives deep.
  const std::string nested = std::string(vyrtest::kClamTestFiles) + "/clam_cache_emax.tgz";
  const std::string signature = BodySignature("VyrTest.ClamCode.Body", vyrtest::ClamCode());
  StartWith({{"clamav/code.ndb", signature}});
  EXPECT_EQ(engine->Scan(nested).name, Unofficial("VyrTest.ClamCode.Body"));
  StartWith({{"clamav/code.ndb", signature},
             {"archive-limits.conf", "max_depth = 2\n" + std::string(vyrtest::kNoSystemClamDatabases) + "\n"}});
  const ScanResult limited = engine->Scan(nested);
  EXPECT_NE(limited.status, MORVEX_RESULT_INFECTED) << limited.name;
}

TEST_F(MorvexClam, HashAndLogicalSignaturesFindTheirFilesAlsoInsideAZip) {
  const std::string hashed = vyrtest::kHashedFile, logical = vyrtest::kLogicalFile;
  const std::string program = vyrtest::MakeProgramFolder();
  vyrtest::WriteHashAndLogicalDatabases(program);
  engine = std::make_unique<EngineLibrary>(program);
  engine->Start();
  const std::string zip = vyrtest::MakeArchive({"zip"}, {{"docs/hashed.txt", hashed},
                                                         {"docs/logical.txt", logical}});
  const struct {
    std::string name, bytes, found;
  } cases[] = {
      {"hashed.txt", hashed, Unofficial("VyrTest.Hash")},
      {"logical.txt", logical, Unofficial("VyrTest.Logical")},
      // One of the two parts only: no find.
      {"half.txt", "ALPHA-PART only", ""},
      {"hashed+1.txt", hashed + " ", ""},
      // libclamav stops at its first find in the archive.
      {"both.zip", zip, Unofficial("VyrTest.Hash")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanResult r = engine->Scan(Put(c.name, c.bytes));
    EXPECT_EQ(r.status, c.found.empty() ? MORVEX_RESULT_NOTHING : MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.name, c.found);
    EXPECT_EQ(r.cureCode, c.found.empty() ? MORVEX_CURE_NONE : MORVEX_CURE_NOT_CURABLE);
  }
  // A cure leaves a libclamav find as it is; a deletion removes the file, an archive whole.
  for (const char* name : {"logical.txt", "both.zip"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    const std::string bytes = vyrtest::ReadFile(path);
    const ScanResult cure = engine->Scan(path, MORVEX_ACTION_CURE);
    EXPECT_EQ(cure.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(cure.treatResult, MORVEX_TREAT_NONE);
    EXPECT_EQ(vyrtest::ReadFile(path), bytes);
  }
  EXPECT_EQ(engine->Scan(dir + "/hashed.txt", MORVEX_ACTION_DELETE).treatResult, MORVEX_TREAT_DELETED);
  EXPECT_FALSE(fs::exists(dir + "/hashed.txt"));
  EXPECT_EQ(engine->Scan(dir + "/half.txt", MORVEX_ACTION_DELETE).treatResult, MORVEX_TREAT_NONE);
  EXPECT_TRUE(fs::exists(dir + "/half.txt"));

  // Without archives, the zip's members are not opened.
  engine->archiveMode = 0;
  EXPECT_EQ(engine->Scan(dir + "/both.zip").status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(engine->Scan(dir + "/logical.txt").name, Unofficial("VyrTest.Logical"));
}

TEST_F(MorvexClam, DatabasesAreCountedAndOneThatDoesNotLoadIsNamed) {
  StartWith({});
  const int32_t yaraRules = engine->virusesKnown;
  const int32_t yaraFiles = engine->librariesLoaded;
  const std::string one = "the first file known by its digest", two = "and the second one";
  StartWith({{"clamav/a.hdb", HashSignature("VyrTest.One", one) + HashSignature("VyrTest.Two", two)},
             {"clamav/b.ndb", BodySignature("VyrTest.Body", "BODY-OF-B")},
             {"clamav/broken.ndb", BodySignature("VyrTest.Broken", "FINE") + "no signature here\n"},
             {"clamav/ignored.txt", "not a database"}});
  EXPECT_EQ(engine->virusesKnown, yaraRules + 3);
  EXPECT_EQ(engine->librariesLoaded, yaraFiles + 2);
  ASSERT_NE(engine->baseProblems, nullptr);
  const std::string problems = engine->baseProblems();
  EXPECT_EQ(problems.rfind("clamav/broken.ndb: ", 0), 0u) << problems;
  EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << problems;
  // The good files load whole; nothing of the broken one stays.
  EXPECT_EQ(engine->Scan(Put("one", one)).name, Unofficial("VyrTest.One"));
  EXPECT_EQ(engine->Scan(Put("b", "..BODY-OF-B..")).name, Unofficial("VyrTest.Body"));
  EXPECT_EQ(engine->Scan(Put("fine", "..FINE..")).status, MORVEX_RESULT_NOTHING);
}

// Database names that lead to no regular file are named with what they are, beside the good
// file, which loads; the start neither blocks on the FIFO nor reads the device on and on. With
// nothing else to load, libclamav is not initialised for them.
TEST_F(MorvexClam, ADatabaseNameThatIsNoFileIsNamedAndTheStartGoesOn) {
  const std::string one = "the first file known by its digest";
  for (const bool withGoodFile : {true, false}) {
    SCOPED_TRACE(withGoodFile);
    const std::string program =
        withGoodFile ? ProgramWith({{"clamav/a.hdb", HashSignature("VyrTest.One", one)}}) : ProgramWith({});
    const std::string clamav = program + "/bases/clamav/";
    ASSERT_EQ(mkfifo((clamav + "pipe.ndb").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (clamav + "zero.ndb").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.ndb", (clamav + "gone.ndb").c_str()), 0);
    engine.reset();
    engine = std::make_unique<EngineLibrary>(program);
    engine->Start();
    ASSERT_NE(engine->baseProblems, nullptr);
    EXPECT_STREQ(engine->baseProblems(),
                 "clamav/gone.ndb: a link to nothing\n"
                 "clamav/pipe.ndb: a FIFO\n"
                 "clamav/zero.ndb: a link to a device\n");
    if (withGoodFile) {
      EXPECT_EQ(engine->Scan(Put("one", one)).name, Unofficial("VyrTest.One"));
    }
  }
}

TEST_F(MorvexClam, OneFindingPerObjectAndAVirusOutranksASuspiciousOne) {
  StartWith({{"mixed.yar", R"(
rule Yara_Virus { meta: name = "Yara.Virus" strings: $a = "YARA-VIRUS" condition: $a }
rule Yara_Odd { meta: name = "Yara.Odd" kind = "suspicious" strings: $a = "YARA-ODD" condition: $a }
)"},
             {"clamav/mixed.ndb",
              BodySignature("Clam.Virus", "CLAM-VIRUS") + BodySignature("PUA.Clam.Odd", "CLAM-ODD")}});
  const struct {
    const char* bytes;
    uint8_t status;
    const char* name;
  } cases[] = {
      {"CLAM-VIRUS", MORVEX_RESULT_INFECTED, "Clam.Virus.UNOFFICIAL"},
      {"CLAM-ODD", MORVEX_RESULT_SUSPICIOUS, "PUA.Clam.Odd.UNOFFICIAL"},
      {"YARA-VIRUS CLAM-VIRUS", MORVEX_RESULT_INFECTED, "Yara.Virus"},
      {"YARA-ODD CLAM-VIRUS", MORVEX_RESULT_INFECTED, "Clam.Virus.UNOFFICIAL"},
      {"YARA-VIRUS CLAM-ODD", MORVEX_RESULT_INFECTED, "Yara.Virus"},
      {"YARA-ODD CLAM-ODD", MORVEX_RESULT_SUSPICIOUS, "Yara.Odd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    indications.clear();
    const ScanResult r = engine->Scan(Put("f", c.bytes));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.archiveKind, 0);
    EXPECT_TRUE(indications.empty());
  }
  EXPECT_EQ(engine->virusCount, 2) << "Clam.Virus and Yara.Virus, each marked once";
}

// What the archive walk examined, a member longer than one of its parts among them, is not
// examined again in what libclamav takes out of the zip: each member counts once.
TEST_F(MorvexClam, MembersTheWalkExaminedAreNotExaminedAgain) {
  StartWith({{"y.yar", R"(rule Yara_Virus { meta: name = "Yara.Virus" strings: $a = "YARA-VIRUS"
                                    condition: $a })"},
             {"clamav/other.hdb", HashSignature("VyrTest.Other", "other")}});
  std::string big(3u << 20, 'b');  // more than one part
  big.replace(big.size() - 10, 10, "YARA-VIRUS");
  const std::string path = Put("m.zip", vyrtest::MakeArchive({"zip"}, {{"big.bin", big},
                                                                      {"small.txt", "YARA-VIRUS"},
                                                                      {"clean.txt", "clean"}}));
  indications.clear();
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(r.filesTested, 4) << "the zip and its three members";
  EXPECT_EQ(indications.size(), 2u);
}

// A mail of many attachments, each with a payload the YARA bases know: libclamav takes each out
// and the matcher examines it inside libclamav's callback.
std::string MailWithAttachments(int count) {
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string mail =
      "From: a@example.org\r\nTo: b@example.org\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"SEP\"\r\n\r\n";
  for (int i = 0; i < count; ++i) {
    std::string body = "attachment " + std::to_string(i) + " PAYLOAD-INSIDE-MAIL ";
    body.resize(16384, static_cast<char>('a' + i % 26));
    std::string encoded;
    for (size_t j = 0; j + 2 < body.size() + 2; j += 3) {
      const uint32_t v = (static_cast<uint8_t>(body[j]) << 16) |
                         (j + 1 < body.size() ? static_cast<uint8_t>(body[j + 1]) << 8 : 0) |
                         (j + 2 < body.size() ? static_cast<uint8_t>(body[j + 2]) : 0);
      encoded += kBase64[(v >> 18) & 63];
      encoded += kBase64[(v >> 12) & 63];
      encoded += j + 1 < body.size() ? kBase64[(v >> 6) & 63] : '=';
      encoded += j + 2 < body.size() ? kBase64[v & 63] : '=';
      if (encoded.size() % 78 == 76) encoded += "\r\n";
    }
    mail += "--SEP\r\nContent-Type: application/octet-stream; name=\"f" + std::to_string(i) +
            ".bin\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
            "filename=\"f" + std::to_string(i) + ".bin\"\r\n\r\n" + encoded + "\r\n";
  }
  return mail + "--SEP--\r\n";
}

TEST_F(MorvexClam, StopReachesALibclamavCallThroughItsCallbacks) {
  StartWith({{"mail.yar", R"(rule Mail { meta: name = "Mail.Payload" strings: $a = "PAYLOAD-INSIDE-MAIL" condition: $a })"},
             {"clamav/other.hdb", HashSignature("VyrTest.Other", "other")}});
  const std::string mail = Put("many.eml", MailWithAttachments(200));
  int calls = 0;
  onProcessMessages = [&] { ++calls; };
  // Twice: what libclamav saw before is examined again.
  for (int pass = 0; pass < 2; ++pass) {
    indications.clear();
    calls = 0;
    const ScanResult full = engine->Scan(mail);
    EXPECT_EQ(indications.size(), 200u) << "each attachment under its own name";
    EXPECT_EQ(indications.empty() ? "" : indications[0].object, mail + "/f0.bin");
    EXPECT_EQ(full.archiveKind, 2);
  }
  ASSERT_GT(calls, 10) << "the whole scan is long enough to stop in";

  // Stopped from the message pump while libclamav works: the call returns within a few of the
  // pump's intervals, with nothing reported.
  const int fullCalls = calls;
  calls = 0;
  int callsAfterStop = -1;
  onProcessMessages = [&] {
    if (callsAfterStop >= 0) ++callsAfterStop;
    if (++calls == fullCalls / 3) {
      engine->stopScan();
      callsAfterStop = 0;
    }
  };
  indications.clear();
  const ScanResult stopped = engine->Scan(mail);
  onProcessMessages = nullptr;
  EXPECT_EQ(stopped.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(stopped.filesTested, 0);
  EXPECT_TRUE(indications.empty());
  EXPECT_GE(callsAfterStop, 0) << "stopped";
  EXPECT_LE(callsAfterStop, 3);
}

// libclamav's own time counts, in processor time: a file it is slow on gets a note that names it,
// and not the YARA rules, which were quick.
TEST_F(MorvexClam, AFileLibclamavIsSlowOnGetsANoteNamingIt) {
  StartWith({{"clamav/slow.ndb", vyrtest::SlowOnZerosSignatures(8)}});
  const std::string quick = Put("quick", std::string(4096, '\0'));
  EXPECT_EQ(engine->Scan(quick).status, MORVEX_RESULT_NOTHING);
  EXPECT_TRUE(indications.empty());

  const std::string zeros = MakeSparse(dir, "zeros", off_t{16} << 20);
  const ScanResult r = engine->Scan(zeros);
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(r.filesTested, 1);
  ASSERT_EQ(indications.size(), 1u);
  EXPECT_EQ(indications[0].object, zeros);
  const std::string& note = indications[0].message;
  EXPECT_EQ(note.rfind("Slow to examine: libclamav took ", 0), 0u) << note;
  EXPECT_EQ(note.find("YARA"), std::string::npos) << note;
}

// Inside one object libclamav is slow on, a stop does not wait for libclamav: the call returns at
// the pump's next turn, libclamav finishes that object on its own, and the engine goes on with
// the next file once it has.
TEST_F(MorvexClam, AStopInsideOneObjectLibclamavIsSlowOnReturnsAtOnce) {
  StartWith({{"clamav/slow.ndb", vyrtest::SlowOnZerosSignatures(8)}});
  const std::string zeros = MakeSparse(dir, "zeros", off_t{16} << 20);
  const std::string eicar = Put("eicar.com", vyrdemo::EicarTestFile());
  // Half a second in, the file is read and libyara is done: libclamav has seconds to go.
  int calls = 0;
  int callsAfterStop = -1;
  onProcessMessages = [&] {
    if (callsAfterStop >= 0) ++callsAfterStop;
    if (++calls == 25) {
      engine->stopScan();
      callsAfterStop = 0;
    }
  };
  const ScanResult stopped = engine->Scan(zeros, MORVEX_ACTION_DELETE);
  EXPECT_EQ(stopped.status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(stopped.filesTested, 0);
  EXPECT_GE(callsAfterStop, 0) << "stopped";
  EXPECT_LE(callsAfterStop, 2) << "the call waited for libclamav";
  onProcessMessages = nullptr;
  const ScanResult next = engine->Scan(eicar);
  EXPECT_EQ(next.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(next.filesTested, 1);
  EXPECT_TRUE(fs::exists(zeros));
}

bool LibclamavMapped() {
  return vyrtest::ReadFile("/proc/self/maps").find("libclamav") != std::string::npos;
}

TEST_F(MorvexClam, LibclamavIsLoadedOnlyWithDatabasesAndKeepsItsTemporaryFilesInAPrivateFolder) {
  // libclamav stays loaded once it was (ctest runs each test in a process of its own).
  const bool mappedBefore = LibclamavMapped();
  const std::string tmp = vyrtest::MakeTempDir();
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved ? saved : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  auto folders = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp)) found.push_back(entry.path());
    return found;
  };
  // Without a database, libclamav is not even loaded.
  StartWith({});
  engine->Scan(Put("plain.txt", "nothing"));
  EXPECT_TRUE(folders().empty());
  if (!mappedBefore) {
    EXPECT_FALSE(LibclamavMapped());
  }

  StartWith({{"clamav/a.hdb", HashSignature("VyrTest.One", "the first file known by its digest")}});
  EXPECT_TRUE(LibclamavMapped());
  ASSERT_EQ(folders().size(), 1u);
  const fs::path own = folders()[0];
  EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
  // What libclamav unpacks goes there, and nowhere beside the scanned file.
  const std::string mail = vyrtest::ReadFile(std::string(vyrtest::kClamTestFiles) + "/clam.mail");
  Put("clam.mail", mail);
  engine->Scan(dir + "/clam.mail");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
      << "plain.txt and clam.mail only";
  EXPECT_TRUE(fs::is_empty(own));
  engine.reset();
  EXPECT_FALSE(fs::exists(own));

  // A folder left by an engine that ended without removing it: removed at the next start.
  const fs::path abandoned = fs::path(tmp) / ("morvex-clamav-" + std::to_string(getuid()) + "-999999999-abcdef");
  fs::create_directories(abandoned / "inner");
  vyrtest::WriteFile((abandoned / "inner/left.tmp").string(), "left over");
  StartWith({{"clamav/a.hdb", HashSignature("VyrTest.One", "the first file known by its digest")}});
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_EQ(folders().size(), 1u);
  engine.reset();
  if (saved) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace morvextest

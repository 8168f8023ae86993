// Archives through the C interface: members examined and told to the host as indications,
// ArchiveKind and FilesTested, treatment of archives, and the limits read from the engine's
// settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "bases/samples/DemoSamples.h"
#include "support/ArchiveMaker.h"
#include "support/TestFolders.h"
#include "tests/morvex/StartedEngine.h"

namespace morvextest {
namespace {

using vyrtest::ArchiveLayout;
using vyrtest::MakeArchive;
using vyrtest::Member;

// The test file's bytes from the demo samples, the infected content in the cases below.
std::string Eicar() { return vyrdemo::EicarTestFile(); }

// Deterministic: the same size and seed always give the same bytes, so a case repeats from run to
// run. Such bytes barely compress, so an archive of them is about as large as what it unpacks to,
// and the ratio limit stays out of the way of the limit under test.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Each 32-bit draw is cut to its low 8 bits.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The engine lives for the whole test, so loops over cases reset what they check, the indications
// and where needed the virus count and marks, before each scan.
class MorvexArchive : public StartedEngine {
 protected:
  // Restarts the engine with this settings file beside its bases.
  void RestartWithLimits(const std::string& settings) {
    // The running engine is released before the new one is made, so the two never exist at once.
    engine.reset();
    const std::string folder = vyrtest::MakeProgramFolder();
    // The case's text goes first, then the kNoSystemClamDatabases line, so every restarted engine
    // gets that line whatever the settings; the added newline keeps the two apart when the text
    // has no trailing one.
    vyrtest::WriteFile(folder + "/bases/archive-limits.conf",
                       settings + "\n" + vyrtest::kNoSystemClamDatabases + "\n");
    // Started before returning, as each caller scans right after.
    engine = std::make_unique<EngineLibrary>(folder);
    engine->Start();
  }
  // Object paths of the lines told so far, in the order the host got them, so a test can compare
  // the whole list at once.
  std::vector<std::string> Objects() const {
    std::vector<std::string> objects;
    for (const Indication& i : indications) objects.push_back(i.object);
    return objects;
  }
};

// Each opened format, built around the same two members, must yield exactly one line: the infected
// member, named by the archive's path plus its path inside.
TEST_F(MorvexArchive, EveryOpenedFormatHasItsMembersExamined) {
  const std::vector<Member> members = {{"readme.txt", "nothing to see"},
                                       {"tools/eicar.com", Eicar()}};
  const std::vector<Member> flat = {{"readme.txt", "nothing to see"}, {"eicar.com", Eicar()}};
  struct Case {
    const char* name;
    std::string bytes;
    // Path inside the archive; the ar and cab cases are built from the flat list, so theirs has no
    // folder part.
    const char* infectedMember;
  };
  const Case cases[] = {
      {"a.zip", MakeArchive({"zip"}, members), "tools/eicar.com"},
      {"a.7z", MakeArchive({"7zip"}, members), "tools/eicar.com"},
      {"a.tar", MakeArchive({"ustar"}, members), "tools/eicar.com"},
      {"a.tar.gz", MakeArchive({"ustar", "gzip"}, members), "tools/eicar.com"},
      {"a.tar.bz2", MakeArchive({"ustar", "bzip2"}, members), "tools/eicar.com"},
      {"a.tar.xz", MakeArchive({"ustar", "xz"}, members), "tools/eicar.com"},
      {"a.tar.zst", MakeArchive({"ustar", "zstd"}, members), "tools/eicar.com"},
      {"a.tar (v7)", MakeArchive({"v7tar"}, members), "tools/eicar.com"},
      {"a.iso", MakeArchive({"iso9660"}, members), "tools/eicar.com"},
      // 32 KiB of zeros first: read as an image, not as an empty tar archive.
      {"a.iso.gz", MakeArchive({"iso9660", "gzip"}, members), "tools/eicar.com"},
      {"a.cpio", MakeArchive({"cpio"}, members), "tools/eicar.com"},
      {"a.cpio.gz", MakeArchive({"newc", "gzip"}, members), "tools/eicar.com"},
      {"a.ar", MakeArchive({"argnu"}, flat), "eicar.com"},
      {"a.cab", vyrtest::MakeCab(flat), "eicar.com"},
      {"a.rar", vyrtest::MakeStoredRar5(members), "tools/eicar.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so nothing from the previous format reaches this one's checks.
    indications.clear();
    engine->virusCount = 0;
    std::memset(engine->table(), 0, MORVEX_MARKS_BYTES);
    const std::string path = Put(c.name, c.bytes);
    const ScanResult r = engine->Scan(path);
    // Kind 2 goes with a member told to the host, while the scan's own status stays NOTHING with
    // nothing to cure: the infection belongs to the member, not to the file.
    EXPECT_EQ(r.archiveKind, 2) << "the archive's own line is left out";
    EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
    EXPECT_EQ(r.cureCode, MORVEX_CURE_NONE);
    EXPECT_EQ(r.filesTested, 3) << "the archive and its two members";
    ASSERT_EQ(indications.size(), 1u);
    EXPECT_EQ(indications[0].object, path + "/" + c.infectedMember);
    EXPECT_EQ(indications[0].message, "EICAR-Test-File");
    EXPECT_EQ(indications[0].isInfected, 1);
    EXPECT_EQ(indications[0].isSuspicious, 0);
    EXPECT_EQ(engine->virusCount, 1) << "a virus in a member is a virus of this scan";
  }
}

// Kind 1 is an archive with nothing told, kind 0 a plain file; filesTested counts the file plus
// each member, e.g. clean.zip with three members, one of them empty, gives 4.
TEST_F(MorvexArchive, CleanArchivesAndPlainFilesAreToldApart) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t kind;
    int32_t tested;
  };
  // The last three begin like a zip, gzip and bzip2 file but are not: each is one plain file, kind
  // 0, one tested.
  const Case cases[] = {
      {"clean.zip", MakeArchive({"zip"}, {{"a", "x"}, {"b", "y"}, {"c", ""}}), 1, 4},
      {"empty.zip", MakeArchive({"zip"}, {}), 1, 1},
      {"text.gz", MakeArchive({"raw", "gzip"}, {{"text", "hello"}}), 1, 2},
      // Decodes to nothing: neither a member nor damage.
      {"empty.gz", MakeArchive({"raw", "gzip"}, {{"empty", ""}}), 0, 1},
      {"plain.txt", "PK but not a zip", 0, 1},
      {"starts-like-gzip", "\x1f\x8b plain", 0, 1},
      {"starts-like-bzip2", "BZh9 plain", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    indications.clear();
    const ScanResult r = engine->Scan(Put(c.name, c.bytes));
    EXPECT_EQ(r.archiveKind, c.kind);
    EXPECT_EQ(r.filesTested, c.tested);
    EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
    EXPECT_TRUE(indications.empty());
  }
}

// A compressed file on its own holds one member: the file without its compression extension.
TEST_F(MorvexArchive, LoneCompressedFileIsOneMember) {
  // The name given to MakeArchive is not what is told: the member is named from the scanned file,
  // eicar.com.gz with its .gz dropped.
  const std::string path = Put("eicar.com.gz", MakeArchive({"raw", "gzip"}, {{"x", Eicar()}}));
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(r.archiveKind, 2);
  EXPECT_EQ(r.filesTested, 2);
  EXPECT_EQ(Objects(), std::vector<std::string>{path + "/eicar.com"});
}

// A decompressed stream that starts with a zero block reads as an empty tar archive; it is
// examined as the one member it is. A plain file that starts so is the file itself.
TEST_F(MorvexArchive, StreamsThatStartWithZerosAreExamined) {
  // Each filter with zero runs one byte short of a 512-byte block and of exactly one, two and
  // eight blocks; each must yield the appended infection in a member named disk.img, from
  // disk.img.z with .z dropped.
  for (const char* filter : {"gzip", "bzip2", "xz"}) {
    for (size_t zeros : {511, 512, 1024, 4096}) {
      const std::string image = vyrdemo::InfectAppended(std::string(zeros, '\0'));
      SCOPED_TRACE(std::string(filter) + ", " + std::to_string(zeros) + " zeros");
      indications.clear();
      const std::string path = Put("disk.img.z", MakeArchive({"raw", filter}, {{"x", image}}));
      const ScanResult r = engine->Scan(path);
      EXPECT_EQ(r.archiveKind, 2);
      EXPECT_EQ(r.filesTested, 2);
      ASSERT_EQ(indications.size(), 1u);
      EXPECT_EQ(indications[0].object, path + "/disk.img");
      EXPECT_EQ(indications[0].message, "Demo.Append");
    }
  }
  // The same images uncompressed are one plain file: the infection is the scan's own result, kind
  // 0, with no line told.
  for (size_t zeros : {512, 4096}) {
    SCOPED_TRACE(std::to_string(zeros) + " zeros, not compressed");
    indications.clear();
    const ScanResult r =
        engine->Scan(Put("disk.img", vyrdemo::InfectAppended(std::string(zeros, '\0'))));
    EXPECT_EQ(r.archiveKind, 0);
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.name, "Demo.Append");
    EXPECT_TRUE(indications.empty());
  }
  // The member read this way still counts against the limits.
  indications.clear();
  // 64 MiB of zeros pack far past the ratio limit, so the walk ends with a max_ratio line on the
  // archive itself, kind 1, and the infection appended after the zeros is never reported.
  const std::string bomb = Put(
      "zeros.gz", MakeArchive({"raw", "gzip"}, {{"x", vyrdemo::InfectAppended(std::string(64 << 20, '\0'))}}));
  const ScanResult r = engine->Scan(bomb);
  EXPECT_EQ(r.archiveKind, 1);
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  ASSERT_EQ(indications.size(), 1u);
  EXPECT_EQ(indications[0].object, bomb);
  EXPECT_NE(indications[0].message.find("(max_ratio)"), std::string::npos) << indications[0].message;
}

// The gzip layer adds no level of its own to the name: the tar member inner.zip and then its zip
// member are appended to the file's path.
TEST_F(MorvexArchive, NestedMembersAreNamedThroughEveryLevel) {
  const std::string inner = MakeArchive({"zip"}, {{"eicar.com", Eicar()}});
  const std::string path =
      Put("x.tar.gz", MakeArchive({"ustar", "gzip"}, {{"clean.txt", "c"}, {"inner.zip", inner}}));
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(r.archiveKind, 2);
  EXPECT_EQ(r.filesTested, 4) << "x.tar.gz, clean.txt, inner.zip and eicar.com";
  ASSERT_EQ(indications.size(), 1u);
  EXPECT_EQ(indications[0].object, path + "/inner.zip/eicar.com");
  EXPECT_EQ(indications[0].message, "EICAR-Test-File");
}

// Archives nested past max_depth get one line for the whole object, with how many were left
// unopened; they and everything above them are still examined as files.
TEST_F(MorvexArchive, ArchivesTooDeepAreToldOnceWithACount) {
  // Ten levels: the file, then one zip in each up to the eighth, which holds the test file and
  // three ninth-level zips, each holding a tenth.
  const std::string tenth = MakeArchive({"zip"}, {{"eicar.com", Eicar()}});
  const std::string ninth = MakeArchive({"zip"}, {{"tenth.zip", tenth}});
  std::string level = MakeArchive({"zip"}, {{"eicar.com", Eicar()},
                                            {"a.zip", ninth},
                                            {"b.zip", ninth},
                                            {"c.zip", ninth}});
  std::string inside = "/eicar.com";
  // Wraps the eighth level seven times: depth 7 names it level8.zip, and depth 1 puts level2.zip
  // inside the scanned file, leaving inside as /level2.zip/level3.zip/…/level8.zip/eicar.com.
  for (int depth = 7; depth >= 1; --depth) {
    level = MakeArchive({"zip"}, {{"level" + std::to_string(depth + 1) + ".zip", level}});
    inside = "/level" + std::to_string(depth + 1) + ".zip" + inside;
  }
  const std::string path = Put("deep.zip", level);
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(r.archiveKind, 2);
  // 12 = 1 + 7 + 4; the three ninth-level zips are examined as files but not opened, which is the
  // 3 in the depth line.
  EXPECT_EQ(r.filesTested, 12) << "the file, seven inner zips and the eighth level's four members";
  // The member's infection comes first and the depth line last, on the scanned file's own path,
  // marking nothing infected or suspicious.
  ASSERT_EQ(indications.size(), 2u);
  EXPECT_EQ(indications[0].object, path + inside);
  EXPECT_EQ(indications[0].message, "EICAR-Test-File");
  EXPECT_EQ(indications[1].object, path);
  EXPECT_EQ(indications[1].message,
            "Archive nested more than 8 levels deep, not opened (max_depth): 3 members");
  EXPECT_EQ(indications[1].isInfected + indications[1].isSuspicious, 0);

  // The count is per object.
  indications.clear();
  // A second scan of the same file reports 3 again, not 6: nothing of the count carries over from
  // the first call.
  engine->Scan(path);
  ASSERT_EQ(indications.size(), 2u);
  EXPECT_NE(indications[1].message.find(": 3 members"), std::string::npos);
}

TEST_F(MorvexArchive, ArchiveModeZeroExaminesTheFileAlone) {
  // With archiveMode 0 nothing is opened: the zip is one tested file of kind 0, and its member's
  // infection goes unseen.
  engine->archiveMode = 0;
  const std::string path = Put("a.zip", MakeArchive({"zip"}, {{"eicar.com", Eicar()}}));
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(r.archiveKind, 0);
  EXPECT_EQ(r.filesTested, 1);
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  EXPECT_TRUE(indications.empty());
}

// The archive file itself carries a curable infection and holds an infected member.
TEST_F(MorvexArchive, TheArchivesOwnResultIsKeptAndOnlyItIsCured) {
  const std::string zip = MakeArchive({"zip"}, {{"eicar.com", Eicar()}});
  // The infection is appended after an intact zip, so the file has a result of its own while its
  // member still opens.
  const std::string path = Put("own.zip", vyrdemo::InfectAppended(zip));
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(r.archiveKind, 1) << "the own result is reported";
  EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(r.name, "Demo.Append");
  EXPECT_EQ(r.cureCode, MORVEX_CURE_CURABLE);
  // Only the member becomes a line; the file's own result comes back in r alone.
  EXPECT_EQ(Objects(), std::vector<std::string>{path + "/eicar.com"});
  // Two viruses: the file's own and the member's.
  EXPECT_EQ(engine->virusCount, 2);

  // The cure takes the archive's own infection away and leaves its members alone; a cure call
  // tells the host nothing more.
  indications.clear();
  const ScanResult cured = engine->Scan(path, MORVEX_ACTION_CURE);
  EXPECT_EQ(cured.treatResult, MORVEX_TREAT_CURED);
  // Compared byte for byte with the zip as it was before the infection was appended.
  EXPECT_EQ(vyrtest::ReadFile(path), zip);
  EXPECT_TRUE(indications.empty());
}

TEST_F(MorvexArchive, TreatmentOfAnArchiveWithAnInfectedMember) {
  const std::string zip = MakeArchive({"zip"}, {{"eicar.com", Eicar()}});
  const std::string path = Put("m.zip", zip);
  indications.clear();
  const ScanResult cure = engine->Scan(path, MORVEX_ACTION_CURE);
  // The file has nothing of its own to cure, so a cure request treats nothing.
  EXPECT_EQ(cure.treatResult, MORVEX_TREAT_NONE);
  EXPECT_EQ(vyrtest::ReadFile(path), zip) << "a member never makes a cure change the archive";

  // Delete does act on a member's infection: the whole file goes, and the status carries the
  // member's virus name.
  const ScanResult removed = engine->Scan(path, MORVEX_ACTION_DELETE);
  EXPECT_EQ(removed.treatResult, MORVEX_TREAT_DELETED);
  EXPECT_EQ(removed.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(removed.name, "EICAR-Test-File");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(indications.empty()) << "treatment calls repeat no lines";

  const std::string clean = Put("clean.zip", MakeArchive({"zip"}, {{"a.txt", "a"}}));
  // A clean archive is left in place by delete, with treatment NONE.
  EXPECT_EQ(engine->Scan(clean, MORVEX_ACTION_DELETE).treatResult, MORVEX_TREAT_NONE);
  EXPECT_TRUE(std::filesystem::exists(clean));
}

TEST_F(MorvexArchive, EncryptedMembersAreToldAndTheRestExamined) {
  // Both members are encrypted: each gets its own line, in archive order, neither flagged, and
  // only the archive itself counts as tested, so the kind stays 1 though one member holds the test
  // file.
  const std::string path = Put(
      "locked.zip", MakeArchive({"zip", "none", "zip:encryption=zipcrypt", "secret"},
                                {{"a.com", Eicar()}, {"b.txt", "b"}}));
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(r.archiveKind, 1);
  EXPECT_EQ(r.filesTested, 1);
  ASSERT_EQ(indications.size(), 2u);
  for (const Indication& i : indications) {
    EXPECT_EQ(i.message, "Encrypted, not examined");
    EXPECT_EQ(i.isInfected + i.isSuspicious, 0);
  }
  EXPECT_EQ(Objects(), (std::vector<std::string>{path + "/a.com", path + "/b.txt"}));
}

TEST_F(MorvexArchive, DamageIsToldAndTheScanGoesOn) {
  // A deflated member with its compressed data overwritten, then an intact infected member.
  std::string zip = MakeArchive({"zip", "none", "zip:compression=deflate"},
                                {{"broken.txt", std::string(4096, 'q')}, {"eicar.com", Eicar()}});
  // Little-endian 16-bit value at the given offset of the zip.
  auto le16 = [&](size_t at) { return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8; };
  // A zip local header is 30 bytes, with the name and extra field lengths at offsets 26 and 28;
  // broken.txt is first, so with an empty extra field its data starts at 30 + 10 = 40, and the
  // next line overwrites 8 bytes from there.
  const size_t data = 30 + le16(26) + le16(28);  // past the local header, its name and extra
  for (size_t i = data; i < data + 8; ++i) zip[i] = '\xff';
  const std::string damaged = Put("damaged.zip", zip);
  const ScanResult r = engine->Scan(damaged);
  EXPECT_EQ(r.archiveKind, 2);
  // The damage line for the first member, then the second member examined in full and flagged.
  ASSERT_EQ(indications.size(), 2u);
  EXPECT_EQ(indications[0].object, damaged + "/broken.txt");
  EXPECT_EQ(indications[0].message.rfind("Damaged, not fully examined: ", 0), 0u)
      << indications[0].message;
  EXPECT_EQ(indications[1].object, damaged + "/eicar.com");
  EXPECT_EQ(indications[1].isInfected, 1);

  // A tar.gz cut short inside its second member: the first is still examined.
  indications.clear();
  // 256 KiB of noise barely compresses, so half of the tar.gz ends inside big.bin's data, after
  // the small first member is complete.
  const std::string tgz = MakeArchive({"ustar", "gzip"}, {{"eicar.com", Eicar()},
                                                          {"big.bin", Noise(256 << 10, 1)}});
  const std::string cut = Put("cut.tar.gz", tgz.substr(0, tgz.size() / 2));
  const ScanResult t = engine->Scan(cut);
  EXPECT_EQ(t.archiveKind, 2);
  ASSERT_EQ(indications.size(), 2u);
  EXPECT_EQ(indications[0].object, cut + "/eicar.com");
  EXPECT_EQ(indications[1].object, cut + "/big.bin");
  EXPECT_EQ(indications[1].isInfected + indications[1].isSuspicious, 0);
  EXPECT_NE(indications[1].message.find("Damaged"), std::string::npos);

  // Small compressed files cut short fail before any member is found, while libarchive looks
  // for a format in them: damage all the same.
  for (const char* filter : {"gzip", "bzip2", "xz"}) {
    // Short by 1 or 10 bytes, each lone compressed file gets one line on its own path, kind 1, and
    // the test file inside is not reported.
    for (size_t missing : {1, 10}) {
      SCOPED_TRACE(std::string(filter) + ", " + std::to_string(missing) + " bytes missing");
      indications.clear();
      const std::string whole = MakeArchive({"raw", filter}, {{"x", Eicar()}});
      const std::string path = Put("eicar.com.z", whole.substr(0, whole.size() - missing));
      const ScanResult r = engine->Scan(path);
      EXPECT_EQ(r.archiveKind, 1);
      EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
      ASSERT_EQ(indications.size(), 1u);
      EXPECT_EQ(indications[0].object, path);
      EXPECT_EQ(indications[0].message.rfind("Damaged archive, not examined: ", 0), 0u)
          << indications[0].message;
      EXPECT_EQ(indications[0].isInfected + indications[0].isSuspicious, 0);
    }
  }
}

// Each limit from the settings file ends the archive with a line that names it; what was
// examined before still counts.
TEST_F(MorvexArchive, EachLimitEndsTheArchiveWithALineNamingIt) {
  const std::string nested = MakeArchive(
      {"ustar", "gzip"},
      {{"inner.zip", MakeArchive({"zip"}, {{"eicar.com", Eicar()}})}, {"last.txt", "l"}});
  struct Case {
    const char* settings;
    std::string bytes;
    std::vector<std::string> objects;  // after the archive's path
    const char* limit;
  };
  // The file is saved with no extension, so it is recognised by content. In each case the limit
  // ends the walk before the infected member: the third of four after two members, inner.zip one
  // level too deep, eicar.com after 3 MiB unpacked against 1 MB. The only line is the limit's, on
  // the archive's own path; the # line in the second settings is read as a comment.
  const Case cases[] = {
      {"max_members = 2\n",
       MakeArchive({"zip"}, {{"1", "a"}, {"2", "b"}, {"3", Eicar()}, {"4", "d"}}),
       {""},
       "more than 2 members (max_members)"},
      {"# shallow\nmax_depth=1\n", nested, {""}, "(max_depth): 1 member"},
      {"max_unpacked_mb = 1\n",
       MakeArchive({"zip"}, {{"big.bin", Noise(3 << 20, 2)}, {"eicar.com", Eicar()}}),
       {""},
       "more than 1 MB unpacked (max_unpacked_mb)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    RestartWithLimits(c.settings);
    const std::string path = Put("limited", c.bytes);
    const ScanResult r = engine->Scan(path);
    EXPECT_EQ(r.archiveKind, 1);
    EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
    // One expected object per case, so a line for any member, infected or not, fails here.
    ASSERT_EQ(indications.size(), c.objects.size());
    const Indication& line = indications.back();
    EXPECT_EQ(line.object, path + c.objects.back());
    EXPECT_NE(line.message.find(c.limit), std::string::npos) << line.message;
    EXPECT_EQ(line.isInfected + line.isSuspicious, 0);
  }
}

TEST_F(MorvexArchive, TimeLimitEndsALongArchive) {
  // max_ratio is raised so the 64 MiB of zeros are not ended by the ratio first; only the
  // one-second limit can end the walk.
  RestartWithLimits("max_seconds = 1\nmax_ratio = 1000000\n");
  const std::string path = Put(
      "slow.tar.gz",
      MakeArchive({"ustar", "gzip"}, {{"zeros", std::string(64 << 20, '\0')}, {"e", Eicar()}}));
  // The host holds the engine up past its limit the first time it is let in.
  bool held = false;
  onProcessMessages = [&] {
    // 1.1 s on the first call only, just past the 1 s limit; later calls return at once.
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    held = true;
  };
  const ScanResult r = engine->Scan(path);
  // Fails if the callback was never reached, which would leave the time limit untested.
  ASSERT_TRUE(held);
  ASSERT_EQ(indications.size(), 1u);
  EXPECT_EQ(indications[0].object, path);
  EXPECT_NE(indications[0].message.find("took more than 1 seconds (max_seconds)"),
            std::string::npos)
      << indications[0].message;
  EXPECT_EQ(r.archiveKind, 1);
}

TEST_F(MorvexArchive, StopScanEndsTheCallInsideAnArchive) {
  // Ratio raised for the same reason: the walk must run long enough to reach the host callback.
  RestartWithLimits("max_ratio = 1000000\n");
  const std::string path = Put(
      "stop.tar.gz",
      MakeArchive({"ustar", "gzip"}, {{"zeros", std::string(64 << 20, '\0')}, {"e", Eicar()}}));
  int calls = 0;
  onProcessMessages = [&] {
    ++calls;
    // The stop is requested from within the walk, through the host's callback.
    engine->stopScan();
  };
  const ScanResult r = engine->Scan(path);
  EXPECT_EQ(calls, 1) << "the walk returns at its next check";
  EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
  // Nothing counts as tested after a stop, not even the archive itself.
  EXPECT_EQ(r.filesTested, 0);
  EXPECT_TRUE(indications.empty()) << "the member after the stop was never reached";

  // The next call starts afresh.
  onProcessMessages = nullptr;
  EXPECT_EQ(engine->Scan(path).archiveKind, 2);
  EXPECT_EQ(Objects(), std::vector<std::string>{path + "/e"});
}

}  // namespace
}  // namespace morvextest

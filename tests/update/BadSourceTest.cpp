// Sources whose set must not be installed: each leaves the old bases byte for byte and says why
// in the log.
#include <gmock/gmock.h>

#include <functional>

#include "support/LocalHttpServer.h"
#include "tests/update/UpdateFixture.h"
#include "update/BaseFolder.h"

namespace updatetest {
namespace {

// One refusal case: the test name, the step that spoils the set or the settings before the run,
// and a piece of text the log must contain.
struct BadSource {
  const char* name;
  // Spoils the published set (or the program folder) and sets the source.
  std::function<void(UpdateFixture&)> spoil;
  const char* why;  // what the log must say
};

// Lets gtest show a parameter by its name instead of dumping its bytes.
void PrintTo(const BadSource& source, std::ostream* os) { *os << source.name; }

// Overwrites one byte in place and keeps the file size the same; `at` must lie inside the file.
void Replace(const std::string& path, size_t at, char byte) {
  std::string bytes = vyrtest::ReadFile(path);
  bytes[at] = byte;
  vyrtest::WriteFile(path, bytes);
}

// A signed manifest listing `name` with the digest of extra.yar, whose bytes lie under that
// name beside it (as far as the file system lets them).
Manifest ListingName(const std::string& published, const char* name) {
  // Serial 9 is above the published serial 7, so the age of the set is not what causes the
  // refusal.
  Manifest m;
  m.serial = 9;
  BaseFileEntry e;
  // Digest fills in the size and digest of extra.yar, and the name is overwritten afterwards, so
  // the entry lists a bad name with good content.
  EXPECT_TRUE(BaseFolder::Digest(QByteArray::fromStdString(published + "/extra.yar"), e));
  e.name = QString::fromUtf8(name);
  m.files = {e};
  return m;
}

// Each entry of kBadSources becomes one instance of this fixture's parameterized test.
class UpdateRefusal : public UpdateFixture, public testing::WithParamInterface<BadSource> {};

// Each `why` is the part of the refusal reason that names the fault; e.g. FileShorterThanListed
// drops 1 byte of the 182-byte extra.yar, so the log must say 181 against 182.
const BadSource kBadSources[] = {
    {"Unsigned", [](UpdateFixture& f) { fs::remove(f.published + "/bases.manifest.sig"); },
     "the base set is not signed: cannot fetch bases.manifest.sig"},
    {"SignedWithAnotherKey",
     [](UpdateFixture& f) {
       // A fresh key pair that update.pub in the program folder does not match; the set is
       // republished at serial 8 and signed with it.
       const Ed25519::KeyPair other = Ed25519::Generate();
       // An ASSERT inside a void lambda returns only from the lambda; the test itself still runs
       // to its end.
       ASSERT_EQ(PublishBaseSet(QByteArray::fromStdString(f.published), other.privatePem, 8), QString());
     },
     "the signature in bases.manifest.sig does not match bases.manifest and the key in update.pub"},
    {"ManifestChangedAfterSigning",
     [](UpdateFixture& f) {
       std::string text = vyrtest::ReadFile(f.published + "/bases.manifest");
       // Replaces 8 characters, the length of "serial 7", after signing, so the signature no
       // longer covers the manifest's bytes.
       text.replace(text.find("serial 7"), 8, "serial 9");
       vyrtest::WriteFile(f.published + "/bases.manifest", text);
     },
     "does not match"},
    {"GarbledSignature",
     [](UpdateFixture& f) { vyrtest::WriteFile(f.published + "/bases.manifest.sig", "not base64!\n"); },
     "does not match"},
    {"NoPublicKey", [](UpdateFixture& f) { fs::remove(f.program + "/update.pub"); },
     "the public key update.pub is missing or unreadable"},
    {"TamperedFile", [](UpdateFixture& f) { Replace(f.published + "/extra.yar", 10, 'X'); },
     "the SHA-256 digest of extra.yar differs from the manifest's"},
    {"FileLongerThanListed",
     [](UpdateFixture& f) { vyrtest::WriteFile(f.published + "/extra.yar", std::string(kExtraBase) + "\n"); },
     "cannot fetch extra.yar: larger than"},
    {"FileShorterThanListed",
     [](UpdateFixture& f) {
       // substr(1) drops the first byte, leaving 181 bytes where the manifest lists 182.
       vyrtest::WriteFile(f.published + "/extra.yar", std::string(kExtraBase).substr(1));
     },
     "extra.yar has 181 bytes, the manifest says 182"},
    {"NameWithSlash",
     [](UpdateFixture& f) {
       // A file really lies under sub/, so the refusal can come only from the slash in the name
       // and not from a missing file.
       fs::create_directory(f.published + "/sub");
       fs::copy_file(f.published + "/extra.yar", f.published + "/sub/evil.yar");
       f.PublishManifest(ListingName(f.published, "sub/evil.yar"));
     },
     "line 3 names no plain base file"},
    {"NameWithDotDot",
     [](UpdateFixture& f) {
       // Copies the bytes into the site folder so the name could lead to real content; the refusal
       // must come from the name itself.
       fs::copy_file(f.published + "/extra.yar", f.site + "/evil.yar");
       f.PublishManifest(ListingName(f.published, "../evil.yar"));
     },
     "line 3 names no plain base file"},
    {"BaseThatDoesNotCompile",
     [](UpdateFixture& f) {
       vyrtest::WriteFile(f.published + "/broken.yar", "rule broken { condition: no_such_rule }\n");
       Manifest m;
       QString ignored;
       // Starts from the published manifest and prepends broken.yar, so every listed digest
       // matches and only compiling can fail.
       m = *Manifest::Parse(QByteArray::fromStdString(vyrtest::ReadFile(f.published + "/bases.manifest")), ignored);
       BaseFileEntry e;
       // A failed ASSERT here ends only this lambda, leaving the manifest unpublished.
       ASSERT_TRUE(BaseFolder::Digest(QByteArray::fromStdString(f.published + "/broken.yar"), e));
       e.name = QStringLiteral("broken.yar");
       m.files.prepend(e);
       f.PublishManifest(m);
     },
     "broken.yar does not compile: line 1: undefined identifier \"no_such_rule\""},
    {"OlderThanInstalled",
     [](UpdateFixture& f) {
       // Writes an installed manifest at serial 12 that describes the present bases, then takes a
       // new oldBases snapshot that includes this manifest.
       Manifest installed;
       installed.serial = 12;
       installed.files = BaseFolder::Describe(QByteArray::fromStdString(f.program + "/bases"));
       vyrtest::WriteFile(f.program + "/bases/bases.manifest", installed.Text().toStdString());
       f.oldBases = Contents(f.program + "/bases");
     },
     "the published set (serial 7) is older than the installed one (serial 12)"},
    {"UnreachableHost",
     [](UpdateFixture& f) {
       // A port that was just free: nothing listens there.
       unsigned short port;
       { port = LocalHttpServer(f.site).Port(); }
       // The server ended with its block, so the port it held is now likely free; the fetch then
       // meets a refused connection instead of waiting for a timeout.
       UpdateFixture::SetSource("http://127.0.0.1:" + std::to_string(port) + "/set/");
     },
     "cannot fetch bases.manifest: Connection refused"},
    {"MissingFolder",
     [](UpdateFixture& f) { UpdateFixture::SetSource(f.site + "/no-such-folder"); },
     "cannot fetch bases.manifest: No such file or directory"},
    {"NeitherFolderNorAddress", [](UpdateFixture&) { UpdateFixture::SetSource("ftp://example.org/set"); },
     "the source ftp://example.org/set in update.ini is neither a folder path nor an http(s) address"},
    {"ProxyOnWithoutServer",
     [](UpdateFixture& f) {
       // Turns the proxy on in Vyr32.ini without naming a server, so the log blames the missing
       // server and not the source address.
       WriteProfileString("Vyr32.ini", "Options", "Use proxy", "1");
       UpdateFixture::SetSource("http://127.0.0.1:9/set/");
     },
     "\"Use proxy\" is on in Vyr32.ini but no proxy server is set"},
};

TEST_P(UpdateRefusal, LeavesTheOldBasesAndSaysWhy) {
  // The source is set first, so a spoil step that calls SetSource overrides it.
  SetSource(published);
  GetParam().spoil(*this);
  // Exit status 1 marks an update that was refused.
  EXPECT_EQ(Run(), 1);
  // Every base file is compared byte for byte with the snapshot taken before the run.
  EXPECT_EQ(Contents(program + "/bases"), oldBases);
  EXPECT_THAT(Log(), testing::HasSubstr(std::string("Update failed: ")));
  EXPECT_THAT(Log(), testing::HasSubstr(GetParam().why));
  EXPECT_THAT(Log(), testing::HasSubstr("The bases were not changed.\n"));
  // After a refusal, Leftovers() must find nothing beside the bases.
  EXPECT_TRUE(Leftovers().empty());
  // Covers the two escaping-name cases: no file named evil.yar may reach the program folder.
  EXPECT_FALSE(fs::exists(program + "/evil.yar"));
}

// A server that takes the request and never answers: the step gives up after the timeout.
TEST_F(UpdateFixture, AServerThatNeverAnswersTimesOut) {
  // Answer::Nothing reads the request and then holds the connection open without replying.
  LocalHttpServer server(site, LocalHttpServer::Answer::Nothing);
  SetSource(server.Address() + "/set/");
  // A one-second timeout keeps the test short, and the log must quote that same number.
  WriteProfileString("update.ini", "Update", "Timeout", "1");
  EXPECT_EQ(Run(), 1);
  EXPECT_THAT(Log(), testing::HasSubstr("cannot fetch bases.manifest: no answer for 1 seconds"));
  EXPECT_EQ(Contents(program + "/bases"), oldBases);
}

// The name generator turns each entry's name into the test suffix, e.g.
// Sources/UpdateRefusal.LeavesTheOldBasesAndSaysWhy/Unsigned.
INSTANTIATE_TEST_SUITE_P(Sources, UpdateRefusal, testing::ValuesIn(kBadSources),
                         [](const testing::TestParamInfo<BadSource>& info) { return info.param.name; });

}  // namespace
}  // namespace updatetest

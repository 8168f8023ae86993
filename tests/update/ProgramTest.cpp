// The built programs: the publisher signs a folder with vyr-sign-bases, the updater copied into
// a program folder installs it, as a publisher and the scanner's Start button would run them.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <QProcess>

#include "tests/update/UpdateFixture.h"

namespace updatetest {
namespace {

struct Ran {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

Ran RunProgram(const std::string& program, const QStringList& args) {
  QProcess p;
  p.start(QString::fromStdString(program), args);
  EXPECT_TRUE(p.waitForFinished(60000)) << program;
  Ran r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
        p.readAllStandardError()};
  EXPECT_THAT(r.err.toStdString(), testing::Not(testing::HasSubstr("runtime error:")));
  EXPECT_THAT(r.err.toStdString(), testing::Not(testing::HasSubstr("AddressSanitizer")));
  return r;
}

TEST_F(UpdateFixture, ThePublisherToolSignsAndTheUpdaterProgramInstalls) {
  const std::string key = vyrtest::MakeTempDir() + "/signing.key";
  vyrtest::WriteFile(key, keys.privatePem.toStdString());
  fs::remove(published + "/bases.manifest");
  fs::remove(published + "/bases.manifest.sig");

  // A set with a base that does not compile is not signed.
  vyrtest::WriteFile(published + "/broken.yar", "rule broken {\n");
  Ran sign = RunProgram(VYR_SIGN_BASES, {QString::fromStdString(published), QString::fromStdString(key), "20"});
  EXPECT_EQ(sign.status, 1);
  EXPECT_THAT(sign.err.toStdString(), testing::HasSubstr("broken.yar does not compile"));
  EXPECT_FALSE(fs::exists(published + "/bases.manifest"));
  fs::remove(published + "/broken.yar");
  sign = RunProgram(VYR_SIGN_BASES, {QString::fromStdString(published), QString::fromStdString(key), "20"});
  ASSERT_EQ(sign.status, 0) << sign.err.toStdString();

  const std::string updater = program + "/update";
  fs::copy_file(vyrtest::BuiltProgramFolder() + "/update", updater);
  SetSource(published);
  EXPECT_EQ(RunProgram(updater, {"--help"}).status, 2);
  EXPECT_EQ(Contents(program + "/bases"), oldBases);
  const Ran update = RunProgram(updater, {"auto"});
  EXPECT_EQ(update.status, 0) << Log();
  EXPECT_TRUE(update.out.isEmpty());
  EXPECT_THAT(Log(), testing::HasSubstr("The bases were updated to serial 20 (3 files): new extra.yar.\n"));
  EXPECT_EQ(VirusesKnown(), 5);
}

TEST(UpdateKey, TheShippedPublicKeyIsAnEd25519Key) {
  const QByteArray shipped =
      QByteArray::fromStdString(vyrtest::ReadFile(vyrtest::BuiltProgramFolder() + "/update.pub"));
  // A signature by some other key must not pass; a well-formed key is needed for that to mean
  // anything, so check one verification really runs: our own pair's does.
  const Ed25519::KeyPair pair = Ed25519::Generate();
  const QByteArray signature = Ed25519::Sign(pair.privatePem, "x");
  EXPECT_TRUE(Ed25519::Verify(pair.publicPem, "x", signature));
  EXPECT_FALSE(Ed25519::Verify(shipped, "x", signature));
  EXPECT_TRUE(shipped.startsWith("-----BEGIN PUBLIC KEY-----\n"));
  EXPECT_EQ(shipped.size(), pair.publicPem.size());
}

}  // namespace
}  // namespace updatetest

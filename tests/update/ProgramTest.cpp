// The built programs: the publisher signs a folder with vyr-sign-bases, the updater copied into
// a program folder installs it, as a publisher and the scanner's Start button would run them.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <unistd.h>

#include <QProcess>
#include <map>

#include "tests/update/UpdateFixture.h"

namespace updatetest {
namespace {

struct Ran {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// `prefix` runs the program under another (setpriv); `env` replaces variables.
Ran RunProgram(const std::string& program, const QStringList& args, QStringList prefix = {},
               const std::map<QString, std::string>& env = {}) {
  QProcess p;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : env) environment.insert(name, QString::fromStdString(value));
  p.setProcessEnvironment(environment);
  if (prefix.isEmpty()) {
    p.start(QString::fromStdString(program), args);
  } else {
    const QString first = prefix.takeFirst();
    p.start(first, prefix << QString::fromStdString(program) << args);
  }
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

// A user whose bases/ is read-only (mode 0555) updates it: the new set keeps that mode and the
// previous set goes, however many runs; a previous set that the user cannot remove (root's) is
// said in the log, at the run that leaves it and at the next.
TEST_F(UpdateFixture, UpdatesOfAReadOnlyBasesFolderLeaveNoPreviousSetUnsaid) {
  constexpr uid_t kUser = 65534;
  const std::string updater = program + "/update";
  fs::copy_file(vyrtest::BuiltProgramFolder() + "/update", updater);
  const std::string config = vyrtest::MakeTempDir();
  fs::create_directory(config + "/vyr");
  vyrtest::WriteFile(config + "/vyr/update.ini", "[Update]\r\nSource=" + published + "\r\n");
  for (const std::string& folder : {program, config}) {
    ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
    for (const auto& e : fs::recursive_directory_iterator(folder))
      ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0) << e.path();
  }
  ASSERT_EQ(::chmod(site.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((program + "/bases").c_str(), 0555), 0);
  const QStringList asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const std::map<QString, std::string> env = {{"XDG_CONFIG_HOME", config}, {"HOME", config}};
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };

  for (quint64 serial : {8, 9}) {
    SCOPED_TRACE(serial);
    Publish(serial);
    EXPECT_EQ(RunProgram(updater, {"auto"}, asUser, env).status, 0) << Log();
    EXPECT_THAT(Log(), testing::HasSubstr("updated to serial " + std::to_string(serial)));
    EXPECT_EQ(mode(program + "/bases"), 0555u);
    EXPECT_TRUE(Leftovers().empty());
    fs::remove(published + (serial == 8 ? "/extra.yar" : "/default.yar"));
  }
  EXPECT_THAT(Log(), testing::Not(testing::HasSubstr("stays")));

  // Bases of root's: the swap is the user's to make, the removal is not.
  for (const auto& e : fs::directory_iterator(program + "/bases")) ASSERT_EQ(::chown(e.path().c_str(), 0, 0), 0);
  ASSERT_EQ(::chown((program + "/bases").c_str(), 0, 0), 0);
  vyrtest::WriteFile(published + "/extra.yar", kExtraBase);
  Publish(10);
  EXPECT_EQ(RunProgram(updater, {"auto"}, asUser, env).status, 0) << Log();
  ASSERT_EQ(Leftovers().size(), 1u);
  const std::string left = program + "/" + Leftovers().front();
  EXPECT_THAT(Log(), testing::HasSubstr("updated to serial 10"));
  EXPECT_THAT(Log(), testing::HasSubstr("The previous base set cannot be removed and stays in " + left +
                                        " (Permission denied)."));
  EXPECT_EQ(RunProgram(updater, {"auto"}, asUser, env).status, 0) << Log();
  EXPECT_THAT(Log(), testing::HasSubstr("A previous base set cannot be removed and stays in " + left +
                                        " (Permission denied)."));
  EXPECT_EQ(Contents(program + "/bases").at("extra.yar"), kExtraBase);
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

// Base sets that should be installed: from a folder, over HTTP and through the user's proxy.
#include <QLockFile>

#include "support/LocalHttpServer.h"
#include "update/UpdateSettings.h"
#include "tests/update/UpdateFixture.h"
#include <gmock/gmock.h>

namespace updatetest {
namespace {

using testing::HasSubstr;

TEST_F(UpdateFixture, ANewSignedSetReplacesTheBasesAndTheEngineKnowsMoreAtItsNextStart) {
  EXPECT_EQ(VirusesKnown(), 3);
  SetSource(published);
  EXPECT_EQ(Run(), 0);
  const auto bases = Contents(program + "/bases");
  EXPECT_EQ(bases.at("default.yar"), oldBases.at("default.yar"));
  EXPECT_EQ(bases.at("extra.yar"), kExtraBase);
  // The engine's settings beside the bases stay; the installed manifest comes with the set.
  EXPECT_EQ(bases.at("archive-limits.conf"), oldBases.at("archive-limits.conf"));
  EXPECT_EQ(bases.size(), 5u);
  EXPECT_THAT(Log(), HasSubstr("Update from " + published + "\n"));
  EXPECT_THAT(Log(), HasSubstr("The bases were updated to serial 7 (3 files): new extra.yar.\n"));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(VirusesKnown(), 5);

  // The same set again changes nothing; a newer one that drops a file removes it.
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(Log(), HasSubstr("The bases are up to date (serial 7, 3 files).\n"));
  fs::remove(published + "/default.yar");
  Publish(8);
  SetSource("file://" + published);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(Log(), HasSubstr("updated to serial 8 (2 files): removed default.yar.\n"));
  EXPECT_FALSE(fs::exists(program + "/bases/default.yar"));
  EXPECT_EQ(VirusesKnown(), 2);
}

TEST_F(UpdateFixture, ASetFromAnHttpAddressIsFetchedFileByFile) {
  LocalHttpServer server(site);
  SetSource(server.Address() + "/set");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Contents(program + "/bases").at("extra.yar"), kExtraBase);
  EXPECT_EQ(server.Targets(), (QStringList{"/set/bases.manifest", "/set/bases.manifest.sig",
                                            "/set/default.yar", "/set/extra.yar",
                                            "/set/heuristic.yar"}));
  EXPECT_EQ(VirusesKnown(), 5);
}

// The proxy is the scanner's: "Use proxy", "Proxy server" and "Proxy port" of Vyr32.ini. The
// source's host does not exist, so only the proxy can have answered.
TEST_F(UpdateFixture, TheProxyOfTheScannerSettingsCarriesEveryRequest) {
  LocalHttpServer proxy(site);
  WriteProfileString("Vyr32.ini", "Options", "Use proxy", "1");
  WriteProfileString("Vyr32.ini", "Options", "Proxy server", "127.0.0.1");
  WriteProfileString("Vyr32.ini", "Options", "Proxy port", std::to_string(proxy.Port()));
  SetSource("http://updates.vyr.invalid/set/");
  EXPECT_EQ(Run(), 0) << Log();
  EXPECT_EQ(proxy.Targets(), (QStringList{"http://updates.vyr.invalid/set/bases.manifest",
                                           "http://updates.vyr.invalid/set/bases.manifest.sig",
                                           "http://updates.vyr.invalid/set/default.yar",
                                           "http://updates.vyr.invalid/set/extra.yar",
                                           "http://updates.vyr.invalid/set/heuristic.yar"}));
  EXPECT_EQ(VirusesKnown(), 5);

  // "Use proxy" off: the request goes straight to the source, which cannot be found.
  WriteProfileString("Vyr32.ini", "Options", "Use proxy", "0");
  WriteProfileString("update.ini", "Update", "Timeout", "5");
  fs::remove(published + "/extra.yar");
  Publish(8);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(proxy.Targets().size(), 5) << "the proxy saw no further request";
  EXPECT_TRUE(fs::exists(program + "/bases/extra.yar"));
}

TEST(UpdateSettings, ProxyKeysAreReadAsTheScannerReadsThem) {
  struct Case {
    const char* useProxy;
    const char* port;
    bool expectUse;
    int expectPort;
  } cases[] = {
      {"1", "8080", true, 8080}, {"0", "8080", false, 8080}, {"yes", "", false, 80},
      {"1", nullptr, true, 80},  {"1", "65617", true, 81},   {"1", "x1", true, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.useProxy) + " " + (c.port ? c.port : "(absent)"));
    ProfileEditor file = ProfileEditor::Empty("Vyr32.ini");
    file.WriteString("Options", "use PROXY", c.useProxy);
    file.WriteString("Options", "Proxy server", " proxy.lan ");
    if (c.port) file.WriteString("Options", "Proxy port", c.port);
    file.Save();
    const UpdateSettings s = UpdateSettings::Read();
    EXPECT_EQ(s.useProxy, c.expectUse);
    EXPECT_EQ(s.proxyServer, QStringLiteral(" proxy.lan "));  // saved with its blanks; the updater trims it
    EXPECT_EQ(s.proxyPort, c.expectPort);
  }
}

TEST(UpdateManifest, OnlyPlainBaseFileNamesPass) {
  for (const char* good : {"default.yar", "A-1_b.YARA", "v2.0.yar"})
    EXPECT_TRUE(Manifest::IsBaseFileName(QString::fromUtf8(good))) << good;
  for (const char* bad : {"../evil.yar", "sub/evil.yar", "/etc/evil.yar", "..yar", "a..yar", ".hidden.yar",
                          "evil.so", "evil.yar.sh", "bases.manifest", "sp ace.yar", "new\nline.yar", "",
                          "\xc3\xa9.yar"})
    EXPECT_FALSE(Manifest::IsBaseFileName(QString::fromUtf8(bad))) << bad;
}

TEST_F(UpdateFixture, ASecondRunWhileOneIsUnderWayChangesNothing) {
  SetSource(published);
  QLockFile running(QString::fromStdString(program + "/update.lock"));
  ASSERT_TRUE(running.tryLock(0));
  EXPECT_EQ(Run(), 1);
  EXPECT_THAT(Log(), HasSubstr("Another update is running; this one changed nothing.\n"));
  EXPECT_EQ(Contents(program + "/bases"), oldBases);
}

}  // namespace
}  // namespace updatetest

namespace updatetest {
namespace {

// Bases already holding the published files: the run says they are up to date and records the
// set's serial, so that an older set, validly signed, is refused afterwards.
TEST_F(UpdateFixture, AnUpToDateRunRecordsTheSerialSoAnOlderSetIsRefused) {
  fs::rename(published + "/extra.yar", site + "/extra.yar");
  Publish(9000);
  SetSource(published);
  EXPECT_EQ(Run(), 0) << Log();
  EXPECT_THAT(Log(), HasSubstr("The bases are up to date (serial 9000, 2 files).\n"));
  EXPECT_THAT(vyrtest::ReadFile(program + "/bases/bases.manifest"), HasSubstr("\nserial 9000\n"));
  EXPECT_TRUE(Leftovers().empty());
  const auto upToDate = Contents(program + "/bases");

  fs::rename(site + "/extra.yar", published + "/extra.yar");
  Publish(8000);
  EXPECT_EQ(Run(), 1);
  EXPECT_THAT(Log(), HasSubstr("the published set (serial 8000) is older than the installed one (serial 9000)"));
  EXPECT_EQ(Contents(program + "/bases"), upToDate);
  EXPECT_EQ(VirusesKnown(), 3);
}

}  // namespace
}  // namespace updatetest

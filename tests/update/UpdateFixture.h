#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <filesystem>
#include <map>
#include <string>

#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "scanner/engine/EngineLibrary.h"
#include "support/TestFolders.h"
#include "update/BasePublisher.h"
#include "update/Ed25519.h"
#include "update/Manifest.h"
#include "update/UpdateProgram.h"

namespace updatetest {

namespace fs = std::filesystem;

// Two more viruses than the default base knows.
inline const char kExtraBase[] =
    "rule Demo_Worm { meta: name = \"Demo.Worm\" strings: $a = \"VYR-DEMO-WORM\" condition: $a }\n"
    "rule Demo_Trojan { meta: name = \"Demo.Trojan\" strings: $a = \"VYR-DEMO-TROJAN\" condition: $a }\n";

// Every file of a folder with its bytes; what "unchanged byte for byte" compares.
inline std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::directory_iterator(folder))
    files[e.path().filename().string()] = vyrtest::ReadFile(e.path().string());
  return files;
}

// A program folder with the real engine, its default bases and a test key in update.pub, and a
// folder where a new base set is published: the default base and one more, signed with that key.
class UpdateFixture : public testing::Test {
 public:
  void SetUp() override {
    program = vyrtest::MakeProgramFolder();
    keys = Ed25519::Generate();
    ASSERT_FALSE(keys.publicPem.isEmpty());
    vyrtest::WriteFile(program + "/update.pub", keys.publicPem.toStdString());
    site = vyrtest::MakeTempDir();
    published = site + "/set";
    fs::create_directory(published);
    // The set in place, and one base more.
    for (const char* base : {"default.yar", "heuristic.yar"})
      fs::copy_file(program + "/bases/" + base, published + "/" + base);
    vyrtest::WriteFile(published + "/extra.yar", kExtraBase);
    Publish(7);
    oldBases = Contents(program + "/bases");
  }

  void Publish(quint64 serial) {
    ASSERT_EQ(PublishBaseSet(QByteArray::fromStdString(published), keys.privatePem, serial), QString());
  }

  // Signs any manifest text with the test key, as a careless or hostile publisher could.
  void PublishManifest(const Manifest& manifest) {
    vyrtest::WriteFile(published + "/bases.manifest", manifest.Text().toStdString());
    vyrtest::WriteFile(published + "/bases.manifest.sig",
                       Manifest::SignatureText(Ed25519::Sign(keys.privatePem, manifest.Text())).toStdString());
  }

  static void SetSource(const std::string& source) {
    WriteProfileString("update.ini", "Update", "Source", source);
  }

  int Run() { return UpdateMain({QStringLiteral("auto")}, ProgramFolder(QByteArray::fromStdString(program))); }

  std::string Log() const { return vyrtest::ReadFile(program + "/update.log"); }

  int VirusesKnown() const {
    EngineLibrary engine;
    EXPECT_EQ(engine.Load(QByteArray::fromStdString(program + "/libmorvex.so")), QString());
    const int known = engine.EngineStart().virusesKnown;
    engine.UnLoadEngine();
    return known;
  }

  // What a run leaves beside bases/ besides its log and lock.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".update-", 0) == 0) names.push_back(name);
    }
    return names;
  }

  std::string program;
  std::string site;
  std::string published;
  Ed25519::KeyPair keys;
  std::map<std::string, std::string> oldBases;
};

}  // namespace updatetest

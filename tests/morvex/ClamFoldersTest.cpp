// Where the ClamAV databases are looked for, and which files of those folders load.
#include <gtest/gtest.h>

#include "morvex/clamav/ClamFolders.h"
#include "support/TestFolders.h"

namespace morvex {
namespace {

TEST(ClamFolders, TheSystemFolderIsTheDefaultUnlessTheSettingsSayOtherwise) {
  const struct {
    const char* settings;
    std::vector<std::string> folders;
  } cases[] = {
      {"", {"/p/bases/clamav", "/var/lib/clamav"}},
      {"max_depth = 3\n", {"/p/bases/clamav", "/var/lib/clamav"}},
      {"clamav_system_folder = /srv/sigs\n", {"/p/bases/clamav", "/srv/sigs"}},
      {"  clamav_system_folder=none  \n", {"/p/bases/clamav"}},
      {"clamav_system_folder =\n", {"/p/bases/clamav"}},
      {"# clamav_system_folder = none\n", {"/p/bases/clamav", "/var/lib/clamav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(ClamFolders::From("/p/bases", c.settings), c.folders);
  }
}

TEST(ClamFolders, DatabaseFilesInNameOrderAndEachOfficialDatabaseOnceInItsNewestVersion) {
  const std::string own = vyrtest::MakeTempDir(), system = vyrtest::MakeTempDir();
  auto official = [](int version) {
    std::string header = "ClamAV-VDB:14 Dec 2026 08-00 +0000:" + std::to_string(version) + ":100:90:";
    header.resize(512, ' ');
    return header;
  };
  vyrtest::WriteFile(own + "/b.ndb", "x");
  vyrtest::WriteFile(own + "/a.hdb", "x");
  vyrtest::WriteFile(own + "/rules.yar", "rule r { condition: true }");
  vyrtest::WriteFile(own + "/.hidden.ndb", "x");
  vyrtest::WriteFile(own + "/notes.txt", "x");
  vyrtest::WriteFile(own + "/daily.cvd", official(27000));
  vyrtest::WriteFile(own + "/main.cvd", official(62));
  vyrtest::WriteFile(system + "/daily.cld", official(27100));
  vyrtest::WriteFile(system + "/main.cvd", official(62));
  vyrtest::WriteFile(system + "/bytecode.cvd", official(335));
  std::vector<std::string> loaded;
  for (const ClamDatabaseFile& file : ClamFolders::DatabaseFiles({own, system}))
    loaded.push_back(file.shownAs);
  // The newer daily from the system folder; main.cvd of one version from the first folder.
  EXPECT_EQ(loaded, (std::vector<std::string>{"clamav/a.hdb", "clamav/b.ndb", "clamav/main.cvd",
                                              system + "/bytecode.cvd", system + "/daily.cld"}));
  EXPECT_TRUE(ClamFolders::DatabaseFiles({own + "/missing"}).empty());
}

}  // namespace
}  // namespace morvex

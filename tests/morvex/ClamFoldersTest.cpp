// Where the ClamAV databases are looked for, and which files of those folders load.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "morvex/clamav/ClamFolders.h"
#include "support/TestFolders.h"

namespace morvex {
namespace {

// Each case is the settings text. The bases' own clamav folder always comes first. An unrelated
// key or a commented-out line keeps /var/lib/clamav. A path replaces it. "none", with or without
// spaces around '=', drops it, and so does an empty value.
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
  // Builds a ClamAV database header with the version as its third colon-separated field, padded
  // with spaces to 512 bytes.
  auto official = [](int version) {
    std::string header = "ClamAV-VDB:14 Dec 2026 08-00 +0000:" + std::to_string(version) + ":100:90:";
    header.resize(512, ' ');
    return header;
  };
  // Only the .hdb and .ndb files and the official databases of the first folder may load; the .yar
  // file, the hidden file and notes.txt are skipped.
  vyrtest::WriteFile(own + "/b.ndb", "x");
  vyrtest::WriteFile(own + "/a.hdb", "x");
  vyrtest::WriteFile(own + "/rules.yar", "rule r { condition: true }");
  vyrtest::WriteFile(own + "/.hidden.ndb", "x");
  vyrtest::WriteFile(own + "/notes.txt", "x");
  vyrtest::WriteFile(own + "/daily.cvd", official(27000));
  vyrtest::WriteFile(own + "/main.cvd", official(62));
  // daily.cld at 27100 here beats daily.cvd at 27000 in the first folder, so the two extensions
  // count as one database. main.cvd is 62 in both folders, and the first folder's copy wins.
  vyrtest::WriteFile(system + "/daily.cld", official(27100));
  vyrtest::WriteFile(system + "/main.cvd", official(62));
  vyrtest::WriteFile(system + "/bytecode.cvd", official(335));
  std::vector<std::string> loaded;
  for (const ClamDatabaseFile& file : ClamFolders::DatabaseFiles({own, system}))
    loaded.push_back(file.shownAs);
  // The newer daily from the system folder; main.cvd of one version from the first folder.
  EXPECT_EQ(loaded, (std::vector<std::string>{"clamav/a.hdb", "clamav/b.ndb", "clamav/main.cvd",
                                              system + "/bytecode.cvd", system + "/daily.cld"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ClamFolders::DatabaseFiles({own + "/missing"}).empty());
}

// A name libclamav would load that leads to no regular file is named with what it is, never
// opened; a link to a regular file, inside the folder or not, loads as the file does.
TEST(ClamFolders, ADatabaseNameThatIsNoRegularFileIsRefusedWithWhatItIs) {
  // Each name below has a database extension, so only what it leads to decides whether it loads.
  const std::string own = vyrtest::MakeTempDir(), elsewhere = vyrtest::MakeTempDir();
  vyrtest::WriteFile(own + "/a.hdb", "x");
  vyrtest::WriteFile(elsewhere + "/b.ndb", "x");
  ASSERT_EQ(mkfifo((own + "/pipe.ndb").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((own + "/folder.ldb").c_str(), 0700), 0);
  // Relative targets resolve inside the first folder. loop.ndb points at itself, and
  // through-file.ndb goes through a regular file as if it were a folder.
  const std::pair<const char*, std::string> links[] = {
      {"alias.hdb", "a.hdb"},          {"outside.ndb", elsewhere + "/b.ndb"},
      {"zero.ndb", "/dev/zero"},       {"loop.ndb", "loop.ndb"},
      {"gone.ndb", "missing.ndb"},     {"to-pipe.ndb", "pipe.ndb"},
      {"to-folder.ndb", "folder.ldb"}, {"through-file.ndb", "a.hdb/inner"},
  };
  for (const auto& [name, target] : links)
    ASSERT_EQ(symlink(target.c_str(), (own + "/" + name).c_str()), 0) << name;
  // A socket is made by binding one; its path must fit sun_path.
  const std::string socketPath = own + "/socket.db";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // An empty refused means the file loads. Links to regular files load wherever they point, and
  // everything else is named by what it is.
  std::vector<std::pair<std::string, std::string>> found;
  for (const ClamDatabaseFile& file : ClamFolders::DatabaseFiles({own}))
    found.emplace_back(file.shownAs, file.refused);
  // The listing is taken while the socket is still bound.
  close(listener);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"clamav/a.hdb", ""},
      {"clamav/alias.hdb", ""},
      {"clamav/folder.ldb", "a folder"},
      {"clamav/gone.ndb", "a link to nothing"},
      {"clamav/loop.ndb", "a link that loops"},
      {"clamav/outside.ndb", ""},
      {"clamav/pipe.ndb", "a FIFO"},
      {"clamav/socket.db", "a socket"},
      {"clamav/through-file.ndb", "a link to nothing"},
      {"clamav/to-folder.ndb", "a link to a folder"},
      {"clamav/to-pipe.ndb", "a link to a FIFO"},
      {"clamav/zero.ndb", "a link to a device"},
  };
  // The list is in name order and includes socket.db, so .db is treated as a database name too.
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace morvex

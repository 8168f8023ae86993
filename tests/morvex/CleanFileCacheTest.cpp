// The cache of files found clean, on real files through the engine's classes: what it lets pass
// unread, and everything it must never let pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "morvex/Engine.h"
#include "morvex/YaraLibrary.h"
#include "morvex/cache/CleanFileCache.h"
#include "morvex/cache/MountInstances.h"
#include "platform/posix/Descriptor.h"
#include "support/ArchiveMaker.h"
#include "support/ClamSignatures.h"
#include "support/SqliteValue.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace morvex {
namespace {

const char* const kRules = R"(
rule Evil_Marker { meta: name = "Evil.Marker" strings: $a = "EVIL-MARKER" condition: $a }
)";
const char* const kMoreRules = R"(
rule Plain_Text { meta: name = "Plain.Text" strings: $a = "plain words" condition: $a }
)";

// Files settle quickly here; the tests wait this long after writing one.
constexpr auto kSettle = 1s;
// kSettled is kSettle plus 200 ms, so a file written just before the sleep is already older than
// the settle time when it is scanned: written at t, scanned at t + 1.2 s, settle 1 s.
constexpr auto kSettled = 1200ms;

// Only the settle time differs from the defaults of Options; the bound and the rest stay as the
// class sets them.
CleanFileCache::Options FastOptions() {
  CleanFileCache::Options options;
  options.settle = kSettle;
  return options;
}

// Rows of the cache file; -1 when it cannot be read.
int64_t Entries(const std::string& file) {
  // std::stoll would throw on empty text, so an unreadable file is answered before parsing; -1 is
  // no row count, so it fails any expected count.
  const std::string count = vyrtest::SqliteValue(file, "SELECT count(*) FROM clean");
  return count.empty() ? -1 : std::stoll(count);
}

// SQLite answers "ok" for a sound file; any damage it finds comes back as other text.
std::string IntegrityOf(const std::string& file) {
  return vyrtest::SqliteValue(file, "PRAGMA integrity_check");
}

// Each test has its own bases, files and cache folder; the "vyr" folder of the cache path is not
// made here, so the engine's side must create it before the first row is written.
class CleanFileCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    // Every test here needs the YARA rules, so none goes on without libyara.
    ASSERT_TRUE(yara_.ready());
    bases_ = vyrtest::MakeTempDir();
    files_ = vyrtest::MakeTempDir();
    cacheFile_ = vyrtest::MakeTempDir() + "/vyr/clean-files.sqlite";
    vyrtest::WriteFile(bases_ + "/marker.yar", kRules);
    // The machine's own ClamAV databases have no place here.
    vyrtest::WriteFile(bases_ + "/archive-limits.conf", "clamav_system_folder = none\n");
  }

  // A new engine over the bases, as the next process would start it.
  Engine& Restart(int32_t archiveMode = 1) {
    // The old engine is ended first, so two engines never hold the same cache file at once and
    // whatever the old one still held is done before the new one opens it.
    engine_.reset();
    // The same stop flag serves each engine; the fixture declares it before engine_, so it
    // outlives every engine that refers to it.
    engine_ = std::make_unique<Engine>(stop_);
    // options_ is handed over here, so a test that changes the settle time must do so before it
    // calls Restart.
    engine_->SetCleanFileCache(cacheFile_, options_);
    engine_->Start(bases_);
    // Mode 1 opens archives and counts their members; with mode 0 a zip counts as one file, as
    // OtherScanSettingsUseEntriesOfTheirOwn shows.
    engine_->SetArchiveMode(archiveMode);
    return *engine_;
  }
  // The count belongs to the current engine's cache, so it starts at zero after every Restart;
  // with the cache off it reads as zero too.
  uint64_t Hits() const {
    return engine_->cleanFileCache() ? engine_->cleanFileCache()->hits() : 0;
  }
  // A file just written is recent, so a test sleeps kSettled after Put before a scan whose result
  // should be remembered.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = files_ + "/" + name;
    vyrtest::WriteFile(path, bytes);
    return path;
  }

  YaraLibrary yara_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<Engine> engine_;
  CleanFileCache::Options options_ = FastOptions();
  std::string bases_, files_, cacheFile_;
};

TEST_F(CleanFileCacheTest, UnchangedCleanFilesAreNotExaminedAgainAndCountTheSame) {
  const std::string text = Put("notes.txt", "plain words, nothing else");
  const std::string zip = Put("docs.zip", vyrtest::MakeArchive({"zip"}, {{"a.txt", "one"},
                                                                        {"b.txt", "two"}}));
  // Without this wait both files would still be recent and be examined every time, never stored.
  std::this_thread::sleep_for(kSettled);
  Engine& first = Restart();
  ASSERT_NE(first.cleanFileCache(), nullptr);
  const ScanOutcome textFirst = first.Scan(text, MORVEX_ACTION_EXAMINE);
  const ScanOutcome zipFirst = first.Scan(zip, MORVEX_ACTION_EXAMINE);
  // One for the zip, one for each of its two members.
  EXPECT_EQ(zipFirst.filesTested, 3) << "the zip and its two members";
  EXPECT_EQ(zipFirst.archiveKind, 1);
  EXPECT_EQ(Hits(), 0u);
  first.EndScan();
  // Rows appear once the scan ends, one for each file scanned by name: the zip's members get no
  // rows of their own.
  EXPECT_EQ(Entries(cacheFile_), 2);

  Engine& second = Restart();
  // Two files in each of two rounds, all answered from the cache: four hits; the remembered
  // outcome repeats the examined counts and archive kind.
  for (int round = 0; round < 2; ++round) {
    const ScanOutcome textAgain = second.Scan(text, MORVEX_ACTION_EXAMINE);
    const ScanOutcome zipAgain = second.Scan(zip, MORVEX_ACTION_EXAMINE);
    EXPECT_EQ(textAgain.status, MORVEX_RESULT_NOTHING);
    EXPECT_EQ(textAgain.filesTested, textFirst.filesTested);
    EXPECT_EQ(zipAgain.status, MORVEX_RESULT_NOTHING);
    EXPECT_EQ(zipAgain.filesTested, zipFirst.filesTested);
    EXPECT_EQ(zipAgain.archiveKind, zipFirst.archiveKind);
  }
  EXPECT_EQ(Hits(), 4u);
  // Treatment calls always examine.
  second.Scan(text, MORVEX_ACTION_DELETE);
  EXPECT_TRUE(fs::exists(text)) << "a clean file is not deleted";
  EXPECT_EQ(Hits(), 4u);
}

TEST_F(CleanFileCacheTest, AChangedByteIsFoundWhenTheModificationTimeWasPutBack) {
  // "EVIL-MARKEX" is one byte off the rule's text, so the file starts clean.
  const std::string path = Put("report.doc", "header EVIL-MARKEX trailer");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::this_thread::sleep_for(kSettled);
  Engine& engine = Restart();
  ASSERT_EQ(engine.Scan(path, MORVEX_ACTION_EXAMINE).status, MORVEX_RESULT_NOTHING);
  engine.EndScan();
  ASSERT_EQ(Entries(cacheFile_), 1);

  // One byte changed in place, the size the same, the modification time put back.
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // "header " is 7 bytes and "EVIL-MARKE" 10 more, so offset 17 is the X; putting R there makes
    // the rule's text whole.
    file.seekp(17);
    file.put('R');
  }
  // times[0] is the access time and times[1] the modification time; the status-change time cannot
  // be set this way and moves to now.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // Size and modification time are proven unchanged, so only the status-change time can tell this
  // file apart.
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // Long enough that the change itself no longer counts as recent: only the status-change time
  // tells the file apart now.
  std::this_thread::sleep_for(kSettled);
  // A fresh engine, so no state of the first scan's engine can answer.
  const ScanOutcome again = Restart().Scan(path, MORVEX_ACTION_EXAMINE);
  EXPECT_EQ(again.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(again.text, "Evil.Marker");
  EXPECT_EQ(Hits(), 0u);
}

TEST_F(CleanFileCacheTest, ChangedBasesForgetEveryEntry) {
  const std::string plain = Put("plain.txt", "plain words");
  const std::string other = Put("other.txt", "other words");
  std::this_thread::sleep_for(kSettled);
  Engine& engine = Restart();
  engine.Scan(plain, MORVEX_ACTION_EXAMINE);
  engine.Scan(other, MORVEX_ACTION_EXAMINE);
  engine.EndScan();
  ASSERT_EQ(Entries(cacheFile_), 2);

  // A new rule file changes the bases; the next Restart must drop every row.
  vyrtest::WriteFile(bases_ + "/more.yar", kMoreRules);
  Engine& updated = Restart();
  EXPECT_EQ(Entries(cacheFile_), 0) << "the new bases start with an empty cache";
  const ScanOutcome found = updated.Scan(plain, MORVEX_ACTION_EXAMINE);
  EXPECT_EQ(found.text, "Plain.Text");
  // other.txt has none of the new rule's text, so it stays clean, yet is examined again.
  EXPECT_EQ(updated.Scan(other, MORVEX_ACTION_EXAMINE).status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(Hits(), 0u);

  // So does a change of the engine's settings file: its limits decide what was examined.
  updated.EndScan();
  // Only other.txt is stored; plain.txt now has a finding and is not.
  ASSERT_EQ(Entries(cacheFile_), 1);
  // Only the settings text changes, and that alone empties the cache.
  vyrtest::WriteFile(bases_ + "/archive-limits.conf",
                     "clamav_system_folder = none\nmax_members = 5\n");
  Restart();
  EXPECT_EQ(Entries(cacheFile_), 0);
}

// freshclam replaces the databases in its folder; one linked from the bases is that file.
TEST_F(CleanFileCacheTest, ADatabaseReplacedBehindALinkForgetsEveryEntry) {
  const std::string plain = Put("plain.txt", "plain words");
  const std::string system = vyrtest::MakeTempDir();
  // The first database matches nothing in plain.txt, so plain.txt is stored as clean.
  vyrtest::WriteFile(system + "/daily.hdb", vyrtest::HashSignature("VyrTest.Other", "other words"));
  fs::create_directories(bases_ + "/clamav");
  ASSERT_EQ(symlink((system + "/daily.hdb").c_str(), (bases_ + "/clamav/daily.hdb").c_str()), 0);
  std::this_thread::sleep_for(kSettled);
  Engine& engine = Restart();
  EXPECT_EQ(engine.Scan(plain, MORVEX_ACTION_EXAMINE).status, MORVEX_RESULT_NOTHING);
  engine.EndScan();
  ASSERT_EQ(Entries(cacheFile_), 1);

  // Written beside and renamed over, as freshclam does.
  vyrtest::WriteFile(system + "/daily.new", vyrtest::HashSignature("VyrTest.Plain", "plain words"));
  // The link's name and text stay the same; only the file behind it is new, and that alone must
  // empty the cache.
  ASSERT_EQ(rename((system + "/daily.new").c_str(), (system + "/daily.hdb").c_str()), 0);
  Engine& updated = Restart();
  EXPECT_EQ(Entries(cacheFile_), 0);
  EXPECT_EQ(updated.Scan(plain, MORVEX_ACTION_EXAMINE).text, "VyrTest.Plain.UNOFFICIAL");
  EXPECT_EQ(Hits(), 0u);
}

TEST_F(CleanFileCacheTest, OtherScanSettingsUseEntriesOfTheirOwn) {
  const std::string zip = Put("pack.zip", vyrtest::MakeArchive({"zip"}, {{"a.txt", "one"}}));
  std::this_thread::sleep_for(kSettled);
  // This stores an entry for the zip under the settings of mode 0.
  Restart(/*archiveMode=*/0).Scan(zip, MORVEX_ACTION_EXAMINE);
  Engine& withArchives = Restart(/*archiveMode=*/1);
  // Mode 1 finds no entry of its own: the zip is examined with its member and nothing is hit.
  const ScanOutcome inside = withArchives.Scan(zip, MORVEX_ACTION_EXAMINE);
  EXPECT_EQ(inside.filesTested, 2) << "the members are examined when archives are";
  EXPECT_EQ(Hits(), 0u);
  // Back at mode 0 the first entry answers, with the count of one it was stored with.
  EXPECT_EQ(Restart(0).Scan(zip, MORVEX_ACTION_EXAMINE).filesTested, 1);
  EXPECT_EQ(Hits(), 1u);
  // Two rows for one file, one for each archive mode.
  EXPECT_EQ(Entries(cacheFile_), 2);
}

TEST_F(CleanFileCacheTest, NothingWithAFindingANoteOrAMessageIsRemembered) {
  const std::vector<std::string> paths = {
      Put("infected.bin", "xx EVIL-MARKER xx"),
      Put("member.zip", vyrtest::MakeArchive({"zip"}, {{"in.bin", "EVIL-MARKER"}})),
      Put("locked.zip",
          vyrtest::MakeArchive({"zip", "none", "zip:encryption=zipcrypt", "secret"},
                               {{"in.bin", "anything"}})),
      Put("deep.zip",
          vyrtest::MakeArchive(
              {"zip"}, {{"1.zip", vyrtest::MakeArchive(
                                      {"zip"}, {{"2.zip", vyrtest::MakeArchive(
                                                              {"zip"}, {{"x.txt", "x"}})}})}})),
  };
  // With a depth of 2, deep.zip, three zips nested, goes past the limit; the encrypted zip cannot
  // be opened with no password given.
  vyrtest::WriteFile(bases_ + "/archive-limits.conf",
                     "clamav_system_folder = none\nmax_depth = 2\n");
  std::this_thread::sleep_for(kSettled);
  // A second run would hit if the first had stored any of these files.
  for (int run = 0; run < 2; ++run) {
    Engine& engine = Restart();
    for (const std::string& path : paths) engine.Scan(path, MORVEX_ACTION_EXAMINE);
    engine.EndScan();
    EXPECT_EQ(Hits(), 0u);
  }
  EXPECT_EQ(Entries(cacheFile_), 0);
}

TEST_F(CleanFileCacheTest, RecentFilesAndLinksAreExaminedEveryTime) {
  const std::string target = Put("target.txt", "plain words");
  const std::string link = files_ + "/link.txt";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // With a settle of an hour the target just written is recent, so nothing scanned here may be
  // stored.
  options_.settle = std::chrono::hours(1);
  Engine& engine = Restart();
  engine.Scan(target, MORVEX_ACTION_EXAMINE);
  engine.Scan(link, MORVEX_ACTION_EXAMINE);
  engine.EndScan();
  EXPECT_EQ(Entries(cacheFile_), 0);
}

// A disk image written while it was not mounted (or a stick written on another machine): every
// inode, size and time is as before, only the bytes changed. Once the file system is mounted
// again, its files are examined afresh.
TEST_F(CleanFileCacheTest, AFileSystemMountedAgainIsExaminedAfresh) {
  const std::string image = files_ + "/disk.img";
  const std::string mountPoint = files_ + "/mnt";
  fs::create_directory(mountPoint);
  // The first mount also tells whether this machine can mount at all; its messages are discarded.
  const std::string mount = "mount -o loop " + image + " " + mountPoint + " 2>/dev/null";
  const std::string unmount = "umount " + mountPoint + " 2>/dev/null";
  // Without an image or a first mount the test is skipped rather than failed.
  if (std::system(("truncate -s 16M " + image + " && mkfs.ext4 -q " + image + " 2>/dev/null")
                      .c_str()) != 0 ||
      std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "needs mkfs.ext4, root and a loop device";
  // The destructor unmounts even when an ASSERT returns from the test early.
  struct Unmount {
    std::string command;
    ~Unmount() { std::system(command.c_str()); }
  } unmountAtEnd{unmount};

  // A marker of our own in the file's data block, so that the image can be written where it is.
  const std::string marker = "OFFLINE-WRITE-HERE-0123456789";
  const std::string file = mountPoint + "/clean.doc";
  vyrtest::WriteFile(file, "header " + marker + " trailer");
  std::this_thread::sleep_for(kSettled);
  struct statx stx {};
  // The kernel sets in stx_mask only the fields it supplied, so the mask bit tells whether unique
  // mount ids are there.
  ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_MNT_ID | MountInstances::kUniqueMountIdMask,
                  &stx),
            0);
  // Older kernels reuse mount ids: there a loop device's files are never remembered at all.
  const bool uniqueMountIds = stx.stx_mask & MountInstances::kUniqueMountIdMask;
  Engine& engine = Restart();
  ASSERT_EQ(engine.Scan(file, MORVEX_ACTION_EXAMINE).status, MORVEX_RESULT_NOTHING);
  engine.EndScan();
  // With reused mount ids nothing on the loop device is stored, so zero rows is right there.
  EXPECT_EQ(Entries(cacheFile_), uniqueMountIds ? 1 : 0);
  EXPECT_EQ(Restart().Scan(file, MORVEX_ACTION_EXAMINE).status, MORVEX_RESULT_NOTHING);
  EXPECT_EQ(Hits(), uniqueMountIds ? 1u : 0u) << "remembered while it stays mounted";
  // The engine ends before the unmount; the next one starts only after the remount.
  engine_.reset();

  ASSERT_EQ(std::system(unmount.c_str()), 0);
  // The marker is found in the raw image bytes, the file's data block itself.
  std::string bytes = vyrtest::ReadFile(image);
  const size_t at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  {
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    // Eleven bytes over the start of the 29-byte marker: the file now holds EVIL-MARKER followed
    // by "TE-HERE-0123456789", with size, inode and times untouched.
    out << "EVIL-MARKER";
  }
  ASSERT_EQ(std::system(mount.c_str()), 0);
  // The remount is a new mount instance, so the stored entry must not answer.
  const ScanOutcome again = Restart().Scan(file, MORVEX_ACTION_EXAMINE);
  EXPECT_EQ(again.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(again.text, "Evil.Marker");
  EXPECT_EQ(Hits(), 0u);
}

// sysfs and procfs, like a network or FUSE file system, are not on the list of file systems
// whose times the kernel keeps for the file's own bytes: their files are examined every time.
TEST_F(CleanFileCacheTest, OnlyFilesOfLocalFileSystemsAreRemembered) {
  const std::string local = Put("local.txt", "plain words");
  // With no settle time nothing is recent; only the file system's kind can keep an entry out.
  options_.settle = 0s;
  Engine& engine = Restart();
  int others = 0;
  for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                           "/proc/version"}) {
    // Paths missing on this machine are passed over, but at least one must be scanned or the check
    // proves nothing.
    if (!fs::is_regular_file(path)) continue;
    engine.Scan(path, MORVEX_ACTION_EXAMINE);
    ++others;
  }
  ASSERT_GT(others, 0);
  engine.Scan(local, MORVEX_ACTION_EXAMINE);
  engine.EndScan();
  EXPECT_EQ(Entries(cacheFile_), 1) << "the local file only";
}

TEST_F(CleanFileCacheTest, TheSettingsFileTurnsTheCacheOff) {
  vyrtest::WriteFile(bases_ + "/archive-limits.conf",
                     "clamav_system_folder = none\nclean_file_cache = off\n");
  Restart();
  EXPECT_EQ(engine_->cleanFileCache(), nullptr);
  EXPECT_FALSE(fs::exists(cacheFile_));
}

// Garbage in place of the file, and a file whose pages were overwritten in the middle.
TEST_F(CleanFileCacheTest, ADamagedCacheFileIsMadeAnew) {
  std::vector<std::string> paths;
  // Four hundred rows make a file of several pages, needed for the page damage below.
  for (int i = 0; i < 400; ++i)
    paths.push_back(Put("f" + std::to_string(i) + ".txt", "file " + std::to_string(i)));
  std::this_thread::sleep_for(kSettled);
  const auto scanAll = [&] {
    Engine& engine = Restart();
    EXPECT_NE(engine.cleanFileCache(), nullptr);
    for (const std::string& path : paths)
      EXPECT_EQ(engine.Scan(path, MORVEX_ACTION_EXAMINE).filesTested, 1);
    engine.EndScan();
    return Hits();
  };
  for (const char* damage : {"garbage", "pages"}) {
    SCOPED_TRACE(damage);
    scanAll();
    engine_.reset();
    ASSERT_EQ(Entries(cacheFile_), 400);
    if (std::string(damage) == "garbage") {
      // 64 KiB of 'x' with no valid header.
      vyrtest::WriteFile(cacheFile_, std::string(64 << 10, 'x'));
    } else {
      std::fstream file(cacheFile_, std::ios::in | std::ios::out | std::ios::binary);
      file.seekg(0, std::ios::end);
      const std::streamoff size = file.tellg();
      ASSERT_GT(size, 16 << 10);
      // Every whole 4096-byte page after the first is overwritten, keeping the header page: a
      // 40960-byte file loses the nine pages from 4096 to 36864.
      for (std::streamoff at = 4096; at + 4096 <= size; at += 4096) {
        file.seekp(at);
        file << std::string(4096, '\x5a');
      }
    }
    // The WAL and shared-memory files go too, so SQLite cannot restore the pages from them.
    fs::remove(cacheFile_ + "-wal");
    fs::remove(cacheFile_ + "-shm");
    scanAll();
    EXPECT_EQ(Entries(cacheFile_), 400) << "made anew and filled by the scan";
    EXPECT_EQ(IntegrityOf(cacheFile_), "ok");
    // The third run over the rebuilt file answers every file from the cache.
    EXPECT_EQ(scanAll(), 400u);
  }
}

// The class itself: the bound, the least recently used going first, and waiting writes.
TEST(CleanFileCacheStore, KeepsItsBoundForgettingWhatWasUsedLeast) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string file = dir + "/cache/clean.sqlite";
  std::vector<std::string> paths;
  for (int i = 0; i < 30; ++i) {
    paths.push_back(dir + "/f" + std::to_string(i));
    vyrtest::WriteFile(paths.back(), "x");
  }
  CleanFileCache::Options options;
  options.settle = 0s;
  // A bound of 20 rows, so thirty files must push some out.
  options.maxEntries = 20;
  options.batch = 1;
  // The same context on every Open below, so one Open's rows count for the next.
  const Sha256::Digest context = Sha256::Of("context");
  // Prepare gets the folder as an O_PATH descriptor, the name relative to it and the full path.
  const posix::Descriptor folder(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const auto ticket = [&](CleanFileCache& cache, int i) {
    const std::string name = "f" + std::to_string(i);
    std::optional<CleanFileCache::Ticket> t = cache.Prepare(folder.get(), name.c_str(), paths[i], 0);
    EXPECT_TRUE(t.has_value());
    return *t;
  };
  {
    // The block ends the cache, so its rows are in the file when Entries reads it.
    std::unique_ptr<CleanFileCache> cache = CleanFileCache::Open(file, context, options);
    ASSERT_NE(cache, nullptr);
    for (int i = 0; i < 20; ++i) {
      const CleanFileCache::Ticket t = ticket(*cache, i);
      cache->Remember(t, t.identity, {});
    }
  }
  ASSERT_EQ(Entries(file), 20);
  // Every entry but the first five as if last used long ago.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Every row gets the oldest use value; the five found next are the only ones used later.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE clean SET used = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    std::unique_ptr<CleanFileCache> cache = CleanFileCache::Open(file, context, options);
    // Finding 0 to 4 marks them used; Flush writes that before the ten new rows push the count
    // over the bound.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache->Find(ticket(*cache, i)).has_value()) << i;
    cache->Flush();
    for (int i = 20; i < 30; ++i) {
      const CleanFileCache::Ticket t = ticket(*cache, i);
      cache->Remember(t, t.identity, {});
    }
  }
  EXPECT_LE(Entries(file), 20);
  std::unique_ptr<CleanFileCache> cache = CleanFileCache::Open(file, context, options);
  // The five just found and new rows among 20 to 29 must remain.
  for (int i : {0, 1, 2, 3, 4, 25, 29})
    EXPECT_TRUE(cache->Find(ticket(*cache, i)).has_value()) << "recently used " << i;
  int old = 0;
  for (int i = 5; i < 20; ++i) old += cache->Find(ticket(*cache, i)).has_value() ? 1 : 0;
  // Of the fifteen rows left at the oldest use, some must be gone.
  EXPECT_LT(old, 15) << "the least recently used went first";

  // A file changed after its ticket was made is not remembered, under either identity.
  const std::string changing = dir + "/changing";
  vyrtest::WriteFile(changing, "before");
  const std::optional<CleanFileCache::Ticket> stale = cache->Prepare(folder.get(), "changing", changing, 0);
  ASSERT_TRUE(stale.has_value());
  // "before" and "after!" are both 6 bytes: the size stays and only the write's times tell the
  // change.
  vyrtest::WriteFile(changing, "after!");
  cache->Remember(*stale, *FileIdentity::Of(changing.c_str()), {});
  EXPECT_FALSE(cache->Find(*stale).has_value());
  const std::optional<CleanFileCache::Ticket> now = cache->Prepare(folder.get(), "changing", changing, 0);
  ASSERT_TRUE(now.has_value());
  EXPECT_FALSE(cache->Find(*now).has_value());
  // Nor one whose examination saw another file than the ticket did.
  FileIdentity other = now->identity;
  // An identity one inode off stands for an examination that opened another file than the ticket
  // named.
  other.inode += 1;
  cache->Remember(*now, other, {});
  EXPECT_FALSE(cache->Find(*now).has_value());
  // With the identity the ticket saw, the same file is stored at last.
  cache->Remember(*now, now->identity, {});
  EXPECT_TRUE(cache->Find(*now).has_value());
}

TEST(CleanFileCacheStore, IsNotUsedInAFolderOfSomeoneElseOrThroughALink) {
  const std::string dir = vyrtest::MakeTempDir();
  const std::string elsewhere = vyrtest::MakeTempDir();
  // The cache folder is a link to another folder: Open must refuse and write nothing there.
  ASSERT_EQ(symlink(elsewhere.c_str(), (dir + "/vyr").c_str()), 0);
  const Sha256::Digest context = Sha256::Of("context");
  EXPECT_EQ(CleanFileCache::Open(dir + "/vyr/clean.sqlite", context), nullptr);
  EXPECT_FALSE(fs::exists(elsewhere + "/clean.sqlite"));
  // A relative path is refused as well.
  EXPECT_EQ(CleanFileCache::Open("relative/clean.sqlite", context), nullptr);
  // A folder left open to others is made private before use.
  const std::string open = dir + "/open";
  // mkdir's mode is cut by the umask, so chmod makes the folder open to all.
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  EXPECT_NE(CleanFileCache::Open(open + "/clean.sqlite", context), nullptr);
  struct stat st {};
  ASSERT_EQ(stat(open.c_str(), &st), 0);
  // Open left the folder readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace morvex

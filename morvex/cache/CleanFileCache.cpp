#include "morvex/cache/CleanFileCache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/posix/XdgFolders.h"

namespace morvex {
namespace {

constexpr const char* kFileName = "clean-files.sqlite";
// Bump when what an entry means changes: the context then differs, and the cache empties.
constexpr int kFormat = 3;
// Changes kept while other processes keep the file busy; beyond them the oldest are dropped.
constexpr size_t kMaxWaiting = 100'000;
// A read transaction ends after this many look-ups or this long, so that other processes' writes
// become visible and the log can be checkpointed.
constexpr int kReadsPerTransaction = 1024;
constexpr std::chrono::milliseconds kReadTransactionTime{200};
// Eviction takes the cache down to this share of its bound, so that it does not run each batch.
constexpr int64_t kKeptPercent = 90;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS clean("
    "key BLOB PRIMARY KEY, tested INTEGER NOT NULL, kind INTEGER NOT NULL, "
    "used INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value) WITHOUT ROWID;";

int64_t NowNs() {
  struct timespec t {};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t Today() { return NowNs() / (int64_t{86400} * 1'000'000'000); }

bool Damaged(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool Busy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string Parent(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : file.substr(0, slash);
}

// A folder of this user's alone: made 0700 when missing; refused when it is a link, not a folder
// or someone else's.
bool PrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return false;
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

void BindKey(sqlite3_stmt* statement, int index, const CleanFileCache::Key& key) {
  sqlite3_bind_blob(statement, index, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

// Steps a statement that returns no row; its result code.
int Run(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

std::string CleanFileCache::DefaultFile() {
  const std::string home = posix::CacheHome();
  return home.empty() || home[0] != '/' ? std::string() : home + "/vyr/" + kFileName;
}

std::unique_ptr<CleanFileCache> CleanFileCache::Open(const std::string& file,
                                                     const Sha256::Digest& context,
                                                     Options options) {
  if (file.empty() || file[0] != '/') return nullptr;
  const std::string folder = Parent(file);
  // The cache home is made as the user's own too, when missing.
  if (folder != "/" && Parent(folder) != "/") mkdir(Parent(folder).c_str(), 0700);
  // SQLite's shared memory of a WAL file works on a local file system only.
  if (!PrivateFolder(folder) || !KeepsOwnTimes(folder.c_str())) return nullptr;
  std::unique_ptr<CleanFileCache> cache(new CleanFileCache(file, context, options));
  switch (cache->Connect()) {
    case Connection::Ready:
      return cache;
    case Connection::Damaged:
      return cache->Rebuild() ? std::move(cache) : nullptr;
    case Connection::Unusable:
      break;
  }
  return nullptr;
}

CleanFileCache::CleanFileCache(std::string file, const Sha256::Digest& context, Options options)
    : file_(std::move(file)), context_(context), options_(options) {}

CleanFileCache::~CleanFileCache() {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteBatch();
  Disconnect();
}

int CleanFileCache::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

CleanFileCache::Connection CleanFileCache::Connect() {
  const auto fail = [this](int rc) {
    Disconnect();
    return Damaged(rc) ? Connection::Damaged : Connection::Unusable;
  };
  int rc = sqlite3_open_v2(file_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                               SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  // Making the file and emptying it for new bases wait a little longer for another process.
  sqlite3_busy_timeout(db_, 1000);
  if ((rc = Exec("PRAGMA journal_mode=WAL")) != SQLITE_OK) return fail(rc);
  // A crash of the machine may lose the last batches, never the file's consistency.
  if ((rc = Exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
  // Pages kept in memory: a cache of a few hundred thousand files is read once per scan.
  if ((rc = Exec("PRAGMA cache_size=-8192")) != SQLITE_OK) return fail(rc);
  if ((rc = Exec(kSchema)) != SQLITE_OK) return fail(rc);

  // The context the entries were made in; another one empties the cache.
  Sha256 sha;
  sha.UpdateNumber(kFormat);
  sha.Update(std::string_view(reinterpret_cast<const char*>(context_.data()), context_.size()));
  const Sha256::Digest stamp = sha.Finish();
  sqlite3_stmt* read = nullptr;
  rc = sqlite3_prepare_v2(db_, "SELECT value FROM meta WHERE name='context'", -1, &read, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_step(read);
  const bool same = rc == SQLITE_ROW && sqlite3_column_bytes(read, 0) == int(stamp.size()) &&
                    std::memcmp(sqlite3_column_blob(read, 0), stamp.data(), stamp.size()) == 0;
  sqlite3_finalize(read);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(rc);
  if (!same) {
    if ((rc = Exec("BEGIN IMMEDIATE")) != SQLITE_OK) return fail(rc);
    sqlite3_stmt* write = nullptr;
    rc = Exec("DELETE FROM clean; INSERT OR REPLACE INTO meta VALUES('entries', 0)");
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO meta VALUES('context', ?)", -1, &write,
                              nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_blob(write, 1, stamp.data(), int(stamp.size()), SQLITE_STATIC);
      rc = Run(write);
    }
    sqlite3_finalize(write);
    if (rc == SQLITE_OK) rc = Exec("COMMIT");
    if (rc != SQLITE_OK) {
      Exec("ROLLBACK");
      return fail(rc);
    }
  }
  if ((rc = sqlite3_prepare_v2(db_, "SELECT tested, kind, used FROM clean WHERE key=?", -1,
                               &find_, nullptr)) != SQLITE_OK ||
      (rc = sqlite3_prepare_v2(db_,
                               "INSERT OR IGNORE INTO clean(key, tested, kind, used) "
                               "VALUES(?, ?, ?, ?)",
                               -1, &insert_, nullptr)) != SQLITE_OK ||
      (rc = sqlite3_prepare_v2(db_, "UPDATE clean SET used=?2 WHERE key=?1 AND used<?2", -1,
                               &touch_, nullptr)) != SQLITE_OK)
    return fail(rc);
  // A scan waits for another process's batch only briefly.
  sqlite3_busy_timeout(db_, static_cast<int>(options_.writeWait.count()));
  return Connection::Ready;
}

void CleanFileCache::BeginReading() {
  if (reading_) return;
  if (Exec("BEGIN") != SQLITE_OK) return;
  reading_ = true;
  readsInTransaction_ = 0;
  readingSince_ = std::chrono::steady_clock::now();
}

void CleanFileCache::EndReading() {
  if (!reading_) return;
  reading_ = false;
  Exec("COMMIT");
}

void CleanFileCache::Disconnect() {
  EndReading();
  for (sqlite3_stmt** statement : {&find_, &insert_, &touch_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool CleanFileCache::Rebuild() {
  Disconnect();
  if (rebuilt_) return false;
  rebuilt_ = true;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((file_ + suffix).c_str());
  return Connect() == Connection::Ready;
}

void CleanFileCache::Failed(int rc) {
  if (!Damaged(rc)) return;
  // What waits belongs to the file that goes.
  DropWaiting();
  Rebuild();
}

void CleanFileCache::DropWaiting() {
  fresh_.clear();
  touched_.clear();
  waitingSince_.reset();
}

std::optional<CleanFileCache::Ticket> CleanFileCache::Prepare(int folder, const char* name,
                                                              const std::string& path,
                                                              uint32_t settings) {
  struct statx stx {};
  if (statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_BASIC_STATS | STATX_MNT_ID | MountInstances::kUniqueMountIdMask, &stx) != 0 ||
      (stx.stx_mask & STATX_BASIC_STATS) != STATX_BASIC_STATS || !S_ISREG(stx.stx_mode))
    return std::nullopt;
  const FileIdentity id = FileIdentity::From(stx);
  if (!id.SettledAt(NowNs(), options_.settle.count())) return std::nullopt;
  std::optional<std::string> mount;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return std::nullopt;
    auto known = ownTimes_.find(id.device);
    if (known == ownTimes_.end()) {
      // The folder tells of the file system only when the file is on the same one.
      struct stat st {};
      const bool sameDevice = fstat(folder, &st) == 0 && st.st_dev == id.device;
      known = ownTimes_.emplace(id.device, sameDevice && KeepsOwnTimes(folder)).first;
    }
    if (!known->second) return std::nullopt;
    mount = mounts_.Of(stx);
    if (!mount) return std::nullopt;
  }
  Sha256 sha;
  sha.Update(std::string_view(reinterpret_cast<const char*>(context_.data()), context_.size()));
  sha.UpdateNumber(settings);
  id.AddTo(sha);
  sha.UpdateNumber(mount->size());
  sha.Update(*mount);
  sha.UpdateNumber(path.size());
  sha.Update(path);
  const Sha256::Digest digest = sha.Finish();
  // The inode number leads, so that the files of one tree (whose inodes lie close together)
  // have their entries on few pages: a batch dirties few pages, a scan reads them in order.
  Ticket ticket;
  for (int i = 0; i < 8; ++i) ticket.key[i] = static_cast<uint8_t>(id.inode >> (56 - 8 * i));
  std::memcpy(ticket.key.data() + 8, digest.data(), ticket.key.size() - 8);
  ticket.identity = id;
  return ticket;
}

std::optional<CleanFileCache::Entry> CleanFileCache::Find(const Ticket& ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return std::nullopt;
  if (auto waiting = fresh_.find(ticket.key); waiting != fresh_.end()) {
    ++hits_;
    return waiting->second;
  }
  BeginReading();
  BindKey(find_, 1, ticket.key);
  const int rc = sqlite3_step(find_);
  std::optional<Entry> entry;
  if (rc == SQLITE_ROW) {
    entry = Entry{sqlite3_column_int(find_, 0), sqlite3_column_int(find_, 1)};
    if (sqlite3_column_int64(find_, 2) < Today()) {
      touched_.insert(ticket.key);
      if (!waitingSince_) waitingSince_ = std::chrono::steady_clock::now();
    }
    ++hits_;
  }
  sqlite3_reset(find_);
  if (++readsInTransaction_ >= kReadsPerTransaction ||
      std::chrono::steady_clock::now() - readingSince_ >= kReadTransactionTime)
    EndReading();
  // Another process's write in progress never hides an entry in WAL mode; a look-up that fails
  // counts as not found.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    EndReading();
    Failed(rc);
  }
  return entry;
}

void CleanFileCache::Remember(const Ticket& ticket, const FileIdentity& examined, Entry entry) {
  if (!(examined == ticket.identity)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return;
  fresh_[ticket.key] = entry;
  if (!waitingSince_) waitingSince_ = std::chrono::steady_clock::now();
  if (fresh_.size() + touched_.size() >= options_.batch ||
      std::chrono::steady_clock::now() - *waitingSince_ >= options_.flushAfter)
    WriteBatch();
}

void CleanFileCache::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteBatch();
  // No snapshot is held between scans.
  EndReading();
}

uint64_t CleanFileCache::hits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hits_;
}

void CleanFileCache::WriteBatch() {
  if (!db_ || (fresh_.empty() && touched_.empty())) return;
  EndReading();
  int rc = Exec("BEGIN IMMEDIATE");
  if (Busy(rc)) {
    // Another process writes: this batch goes with the next one.
    while (fresh_.size() > kMaxWaiting) fresh_.erase(fresh_.begin());
    while (touched_.size() > kMaxWaiting) touched_.erase(touched_.begin());
    waitingSince_ = std::chrono::steady_clock::now();
    return;
  }
  if (rc != SQLITE_OK) {
    DropWaiting();
    return Failed(rc);
  }
  const int64_t today = Today();
  int64_t added = 0;
  for (const auto& [key, entry] : fresh_) {
    BindKey(insert_, 1, key);
    sqlite3_bind_int(insert_, 2, entry.filesTested);
    sqlite3_bind_int(insert_, 3, entry.archiveKind);
    sqlite3_bind_int64(insert_, 4, today);
    if ((rc = Run(insert_)) != SQLITE_OK) break;
    added += sqlite3_changes(db_);
  }
  for (const Key& key : touched_) {
    if (rc != SQLITE_OK) break;
    BindKey(touch_, 1, key);
    sqlite3_bind_int64(touch_, 2, today);
    rc = Run(touch_);
  }
  if (rc == SQLITE_OK) rc = ForgetOldest(added);
  if (rc == SQLITE_OK) rc = Exec("COMMIT");
  if (rc != SQLITE_OK) {
    // A batch that cannot be written (a full disk) is dropped, not tried again and again.
    Exec("ROLLBACK");
    DropWaiting();
    return Failed(rc);
  }
  DropWaiting();
}

// Inside the batch's transaction: counts the entries added and, beyond the bound, forgets the
// least recently used.
int CleanFileCache::ForgetOldest(int64_t added) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(
      db_, "UPDATE meta SET value=value+? WHERE name='entries' RETURNING value", -1, &statement,
      nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_int64(statement, 1, added);
  rc = sqlite3_step(statement);
  const int64_t entries = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_finalize(statement);
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_OK : rc;
  if (entries <= options_.maxEntries) return SQLITE_OK;
  const int64_t kept = options_.maxEntries * kKeptPercent / 100;
  rc = sqlite3_prepare_v2(db_,
                          "DELETE FROM clean WHERE key IN "
                          "(SELECT key FROM clean ORDER BY used LIMIT ?)",
                          -1, &statement, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_int64(statement, 1, entries - kept);
  rc = Run(statement);
  const int64_t forgotten = sqlite3_changes(db_);
  sqlite3_finalize(statement);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_prepare_v2(db_, "UPDATE meta SET value=? WHERE name='entries'", -1, &statement,
                          nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_int64(statement, 1, entries - forgotten);
  rc = Run(statement);
  sqlite3_finalize(statement);
  return rc;
}

}  // namespace morvex

#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "morvex/bases/Sha256.h"
#include "morvex/cache/FileIdentity.h"
#include "morvex/cache/MountInstances.h"

struct sqlite3;
struct sqlite3_stmt;

namespace morvex {

// The files found clean, kept per user between scans in one SQLite file (WAL), so that a file
// unchanged since it was examined with the same bases and settings is not read again.
//
// An entry's key is the file's inode number and the digest of the context (everything that
// decides a result: the engine's code, the bases, the ClamAV databases, the settings file), the
// scan's own settings, the file's path, its identity (FileIdentity) and the mount it was seen on
// (MountInstances). A change of the context empties the cache; entries of other scan settings stay
// and apply to scans with those settings; a file system mounted again (an image or a medium that
// may have been written elsewhere meanwhile) is examined afresh.
//
// Never remembered: a file whose times are not settled, a file on a file system that does not
// keep its own times, a file on a mount that cannot be told apart from a later one, a file that
// changed while it was examined. The engine remembers only what
// had no finding, message or note. A damaged cache file is made anew, once per process; a cache
// that cannot be used is simply not used: a scan never fails because of it.
//
// What is remembered is written in batches. Several processes use the file at once: readers
// never wait, and a batch that would wait longer than writeWait for another process's write is
// written with the next one. Beyond maxEntries, the entries used least recently (by day) go.
//
// Every call may come from any thread: one mutex guards the connection.
class CleanFileCache {
 public:
  struct Options {
    // Files changed this recently are examined and not remembered.
    std::chrono::nanoseconds settle = std::chrono::seconds(3);
    int64_t maxEntries = 2'000'000;
    // A batch is written when this many changes wait, or when the first has waited flushAfter.
    size_t batch = 4096;
    std::chrono::milliseconds flushAfter{2000};
    std::chrono::milliseconds writeWait{50};
  };
  // The inode number (big-endian), then 64 bits of the digest of everything that makes the entry.
  using Key = std::array<uint8_t, 16>;
  // What a clean file's examination counted.
  struct Entry {
    int32_t filesTested = 1;
    int32_t archiveKind = 0;
  };
  // A file about to be examined: its entry's key and its identity before the examination.
  struct Ticket {
    Key key{};
    FileIdentity identity;
  };

  // $XDG_CACHE_HOME/vyr/clean-files.sqlite, or ~/.cache/vyr/...; empty when there is no home.
  static std::string DefaultFile();
  // Null when the cache cannot be used (no home, a folder of someone else's, a network file
  // system, a file that cannot be made).
  static std::unique_ptr<CleanFileCache> Open(const std::string& file,
                                              const Sha256::Digest& context, Options options);
  static std::unique_ptr<CleanFileCache> Open(const std::string& file,
                                              const Sha256::Digest& context) {
    return Open(file, context, Options());
  }
  ~CleanFileCache();
  CleanFileCache(const CleanFileCache&) = delete;
  CleanFileCache& operator=(const CleanFileCache&) = delete;

  // The ticket of the file NAME in the folder open as FOLDER, called PATH, when it may be looked up and remembered; nullopt when it may not. `settings` are
  // the scan's own settings that decide what is examined.
  std::optional<Ticket> Prepare(int folder, const char* name, const std::string& path,
                                uint32_t settings);
  std::optional<Entry> Find(const Ticket& ticket);
  // Keeps the entry when the file examined is the one the ticket saw, unchanged (`examined`: its
  // identity from opening to the end of the examination; the caller gives an empty one when it
  // changed).
  void Remember(const Ticket& ticket, const FileIdentity& examined, Entry entry);
  // Writes whatever waits, and lets go of the file until the next call (the end of a scan).
  void Flush();

  const std::string& file() const { return file_; }
  uint64_t hits() const;

 private:
  enum class Connection { Ready, Damaged, Unusable };

  CleanFileCache(std::string file, const Sha256::Digest& context, Options options);
  Connection Connect();
  void Disconnect();
  // Removes the file and makes it anew; false when the cache cannot be used afterwards.
  bool Rebuild();
  // A statement's failure: a damaged file is made anew once, and what waits is dropped with it.
  void Failed(int rc);
  void DropWaiting();
  void WriteBatch();
  int Exec(const char* sql);
  int ForgetOldest(int64_t entries);
  // Look-ups share one read transaction for a while: each transaction of its own would take and
  // give back SQLite's file locks every time.
  void BeginReading();
  void EndReading();

  const std::string file_;
  const Sha256::Digest context_;
  const Options options_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* touch_ = nullptr;
  std::map<Key, Entry> fresh_;  // remembered, not yet written
  std::set<Key> touched_;       // found, last used before today
  std::optional<std::chrono::steady_clock::time_point> waitingSince_;
  std::unordered_map<uint64_t, bool> ownTimes_;  // per device
  MountInstances mounts_;
  bool reading_ = false;
  int readsInTransaction_ = 0;
  std::chrono::steady_clock::time_point readingSince_;
  uint64_t hits_ = 0;
  bool rebuilt_ = false;
};

}  // namespace morvex

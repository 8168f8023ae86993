#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "morvex/bases/Sha256.h"

struct stat;
struct statx;

namespace morvex {

// What tells one state of a file from another without reading it: device and inode, size,
// mode, and the times of the last modification and of the last status change, in nanoseconds.
// The kernel sets the status-change time itself on every write, truncation, rename, link, owner
// or mode change, and no system call lets a program set it: a file whose bytes changed and whose
// modification time was put back still shows a new status-change time.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  uint32_t mode = 0;

  static FileIdentity From(const struct stat& st);
  // The same from statx, which must have been asked for STATX_BASIC_STATS.
  static FileIdentity From(const struct statx& stx);
  // The path itself (a symbolic link is not followed); nullopt for anything but a regular file.
  static std::optional<FileIdentity> Of(const char* path);

  // Neither time is later than `settleNs` before `nowNs`. A file written a moment ago may be
  // written again within the same tick of the file system's clock, its times unchanged.
  bool SettledAt(int64_t nowNs, int64_t settleNs) const;
  // Every part, into a digest.
  void AddTo(Sha256& sha) const;

  bool operator==(const FileIdentity&) const = default;
};

// True when the file system holding `path` keeps its own times, on this machine: a local disk
// file system whose status-change time the kernel alone sets. A network file system's times come
// from a server (and may be cached), FUSE's from a program, FAT's and NTFS's from whatever wrote
// the medium last; those are never trusted.
bool KeepsOwnTimes(const char* path);
// The same for the file system of an open descriptor.
bool KeepsOwnTimes(int fd);

}  // namespace morvex

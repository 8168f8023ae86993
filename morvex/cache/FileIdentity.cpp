/*
 * Builds a FileIdentity from stat or statx results, turning each timestamp into nanoseconds so
 * that both calls yield comparable values. SettledAt checks both times against a settle window.
 * AddTo feeds every field into a digest in a fixed order. KeepsOwnTimes looks up the file system
 * type that statfs reports in a fixed list.
 */
#include "morvex/cache/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <array>

namespace morvex {
namespace {

int64_t Nanoseconds(const struct timespec& t) {
  // Seconds scaled to nanoseconds plus the fraction: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// statfs f_type of the local file systems whose inodes and times the kernel keeps.
constexpr std::array<uint32_t, 12> kLocalFileSystems = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0xF2F52010,  // f2fs
    0x794C7630,  // overlayfs
    0x2FC12FC1,  // zfs
    0x3153464A,  // jfs
    0x52654973,  // reiserfs
    0xCA451A4E,  // bcachefs
    0x3434,      // nilfs2
};

int64_t Nanoseconds(const struct statx_timestamp& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool IsLocal(const struct statfs& fs) {
  // The type is cast to 32 bits so that it compares against the table whatever width f_type has.
  const auto type = static_cast<uint32_t>(fs.f_type);
  for (uint32_t local : kLocalFileSystems)
    if (type == local) return true;
  return false;
}

}  // namespace

FileIdentity FileIdentity::From(const struct statx& stx) {
  FileIdentity id;
  // statx reports major and minor apart; makedev joins them so the device matches the one the stat
  // overload takes from st_dev.
  id.device = static_cast<uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor));
  id.inode = stx.stx_ino;
  id.size = static_cast<int64_t>(stx.stx_size);
  id.modifiedNs = Nanoseconds(stx.stx_mtime);
  id.changedNs = Nanoseconds(stx.stx_ctime);
  id.mode = stx.stx_mode;
  return id;
}

FileIdentity FileIdentity::From(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  id.modifiedNs = Nanoseconds(st.st_mtim);
  id.changedNs = Nanoseconds(st.st_ctim);
  id.mode = static_cast<uint32_t>(st.st_mode);
  return id;
}

std::optional<FileIdentity> FileIdentity::Of(const char* path) {
  struct stat st {};
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return From(st);
}

bool FileIdentity::SettledAt(int64_t nowNs, int64_t settleNs) const {
  // Now at 10 s with a 3 s settle gives latest 7 s: a time of exactly 7 s is settled, one
  // nanosecond later is not.
  const int64_t latest = nowNs - settleNs;
  return modifiedNs <= latest && changedNs <= latest;
}

void FileIdentity::AddTo(Sha256& sha) const {
  // Signed fields go in as their bit patterns. Changing this order or set changes every digest
  // built from it, and with it every cache key.
  for (uint64_t value : {device, inode, uint64_t(size), uint64_t(modifiedNs), uint64_t(changedNs),
                         uint64_t(mode)})
    sha.UpdateNumber(value);
}

// A path that statfs cannot read counts as not keeping its own times.
bool KeepsOwnTimes(const char* path) {
  struct statfs fs {};
  return statfs(path, &fs) == 0 && IsLocal(fs);
}

bool KeepsOwnTimes(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && IsLocal(fs);
}

}  // namespace morvex

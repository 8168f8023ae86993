#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

struct statx;

namespace morvex {

// Tells which mount a file lives on, apart from every other mount of the same or another medium:
// the cache of clean files keys its entries by it, so an entry made on one mount never answers
// for a file seen on another. What a file's inode and times promise holds only while the kernel
// has the file system mounted: a disk image or a removable medium can be written elsewhere (the
// image's bytes, another machine) and mounted again with every inode, size and time as before.
//
// A mount is named by the boot and the kernel's mount id. Kernels since 6.8 give a 64-bit id that
// no other mount of that boot ever gets: every file system is then trusted for its mount. Older
// kernels give an id that a later mount may take again: that is trusted only on a medium nobody
// can change behind the kernel's back without being root (no loop device, nothing removable or
// on USB or an SD card); files elsewhere are not remembered at all.
class MountInstances {
 public:
  // The files of the running system, or stand-ins for tests.
  struct Sources {
    std::string bootIdFile = "/proc/sys/kernel/random/boot_id";
    std::string mountInfoFile = "/proc/self/mountinfo";
    std::string sysBlockFolder = "/sys/dev/block";
  };

  MountInstances() : MountInstances(Sources()) {}
  explicit MountInstances(Sources sources);

  // A text naming the mount of the file STX describes (statx asked for STATX_MNT_ID and the
  // unique id, and gave one of them); nullopt when no such mount can be trusted.
  std::optional<std::string> Of(const struct statx& stx);

  // Whether a mount with the (reusable) id MOUNT_ID holds a medium that only the kernel changes
  // while the system runs: RAM, or a fixed disk.
  bool OnFixedMedium(uint64_t mountId);

  // statx's mask bit for the id that is never reused (kernel headers before 6.8 lack it).
  static constexpr unsigned kUniqueMountIdMask = 0x4000u;

 private:
  bool BlockDeviceIsFixed(unsigned major, unsigned minor, int depth) const;

  Sources sources_;
  std::string bootId_;
  std::unordered_map<uint64_t, bool> fixed_;  // by reusable mount id, for this process
};

}  // namespace morvex

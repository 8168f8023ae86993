#include "morvex/cache/MountInstances.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "platform/posix/FileIo.h"

namespace morvex {
namespace {

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  if (posix::ReadRegularFile(path.c_str(), text, 1 << 20) != 0) text.clear();
  return text;
}

std::string FirstLine(std::string text) {
  const size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// Where a device's folder in sysfs really is ("/sys/devices/.../usb1/.../block/sdb/sdb1").
std::string RealFolder(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// mountinfo escapes blanks and backslashes in its fields as octal ("\040").
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits(field.substr(i + 1, 3));
      char* end = nullptr;
      const long value = std::strtol(digits.c_str(), &end, 8);
      if (end == digits.c_str() + 3) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

MountInstances::MountInstances(Sources sources) : sources_(std::move(sources)) {
  bootId_ = FirstLine(ReadSmallFile(sources_.bootIdFile));
}

std::optional<std::string> MountInstances::Of(const struct statx& stx) {
  // Asked for both, the kernel answers with the unique id where it has one, else the other.
  const bool unique = (stx.stx_mask & kUniqueMountIdMask) != 0;
  if (bootId_.empty() || !(unique || (stx.stx_mask & STATX_MNT_ID))) return std::nullopt;
  if (!unique && !OnFixedMedium(stx.stx_mnt_id)) return std::nullopt;
  return bootId_ + (unique ? " mount " : " mount-id ") + std::to_string(stx.stx_mnt_id);
}

bool MountInstances::OnFixedMedium(uint64_t mountId) {
  if (const auto known = fixed_.find(mountId); known != fixed_.end()) return known->second;
  bool fixed = false;
  // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
  std::istringstream lines(ReadSmallFile(sources_.mountInfoFile));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    uint64_t id = 0;
    if (!(fields >> id) || id != mountId) continue;
    std::string parent, device;
    fields >> parent >> device;
    const size_t separator = line.find(" - ");
    if (separator == std::string::npos) break;
    std::istringstream tail(line.substr(separator + 3));
    std::string type, source;
    tail >> type >> source;
    source = Unescaped(source);
    if (type == "tmpfs" || type == "ramfs") {
      fixed = true;  // in memory: gone with the mount, never written elsewhere
      break;
    }
    unsigned major = 0, minor = 0;
    if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) break;
    if (major == 0) {
      // A file system with a device number of its own (btrfs, for one) names its disk as source.
      struct stat st {};
      if (source.rfind("/dev/", 0) != 0 || stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        break;
      major = ::major(st.st_rdev);
      minor = ::minor(st.st_rdev);
    }
    fixed = BlockDeviceIsFixed(major, minor, 0);
    break;
  }
  fixed_.emplace(mountId, fixed);
  return fixed;
}

bool MountInstances::BlockDeviceIsFixed(unsigned major, unsigned minor, int depth) const {
  if (depth > 8) return false;
  const std::string folder =
      sources_.sysBlockFolder + "/" + std::to_string(major) + ":" + std::to_string(minor);
  const std::string real = RealFolder(folder);
  if (real.empty()) return false;
  // A loop device's medium is a file; USB and SD card media travel to other machines, whatever
  // their removable flag says (many USB disks say 0).
  if (Exists(folder + "/loop") || real.find("/usb") != std::string::npos ||
      real.find("/mmc") != std::string::npos)
    return false;
  // A partition's flag is its disk's.
  const std::string removable = Exists(folder + "/partition") ? real + "/../removable"
                                                              : folder + "/removable";
  if (FirstLine(ReadSmallFile(removable)) == "1") return false;
  // Device mapper and RAID: fixed only when every device beneath is.
  DIR* slaves = opendir((folder + "/slaves").c_str());
  if (!slaves) return true;
  bool fixed = true;
  while (const dirent* entry = readdir(slaves)) {
    if (entry->d_name[0] == '.') continue;
    const std::string dev =
        FirstLine(ReadSmallFile(folder + "/slaves/" + entry->d_name + "/dev"));
    unsigned slaveMajor = 0, slaveMinor = 0;
    if (std::sscanf(dev.c_str(), "%u:%u", &slaveMajor, &slaveMinor) != 2 ||
        !BlockDeviceIsFixed(slaveMajor, slaveMinor, depth + 1)) {
      fixed = false;
      break;
    }
  }
  closedir(slaves);
  return fixed;
}

}  // namespace morvex

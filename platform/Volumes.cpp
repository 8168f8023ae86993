#include "platform/Volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/posix/FileIo.h"
#include "platform/posix/HexDigit.h"

namespace {

// One line of /proc/self/mountinfo, escapes decoded.
struct Mount {
  QByteArray root;  // the folder of the filesystem that is mounted here: not "/" for bind mounts
  QByteArray mountPoint;
  QByteArray options;
  QByteArray fsType;
  QByteArray source;
  QByteArray superOptions;
};

std::optional<QByteArray> ReadWhole(const QByteArray& path) {
  std::string bytes;
  if (posix::ReadRegularFile(path.constData(), bytes) != 0) return std::nullopt;
  return QByteArray::fromStdString(bytes);
}

std::vector<QByteArray> ListDir(const QByteArray& path) {
  std::vector<QByteArray> names;
  DIR* dir = ::opendir(path.constData());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const QByteArray& path) { return ::access(path.constData(), F_OK) == 0; }

std::optional<QByteArray> RealPath(const QByteArray& path) {
  char* resolved = ::realpath(path.constData(), nullptr);
  if (!resolved) return std::nullopt;
  QByteArray result(resolved);
  std::free(resolved);
  return result;
}

QByteArray BaseName(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// "." and ".." taken out without asking the filesystem: label links name devices that
// need not exist where the links are read.
QByteArray CleanAbsolutePath(const QByteArray& path) {
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  return '/' + parts.join('/');
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, newline and backslash in mount table fields as \ooo.
QByteArray DecodeOctalEscapes(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      out.append(
          static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.append(field[i]);
    }
  }
  return out;
}

// udev names label links with unsafe bytes written as \xHH.
QByteArray DecodeHexEscapes(const QByteArray& name) {
  QByteArray out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        posix::HexDigit(name[i + 2]) >= 0 && posix::HexDigit(name[i + 3]) >= 0) {
      out.append(
          static_cast<char>(posix::HexDigit(name[i + 2]) * 16 + posix::HexDigit(name[i + 3])));
      i += 3;
    } else {
      out.append(name[i]);
    }
  }
  return out;
}

// Fields: id, parent id, major:minor, root, mount point, options, optional fields…, "-",
// fstype, source, super options. Lines that do not have that shape are skipped.
std::vector<Mount> ParseMountInfo(const QByteArray& text) {
  std::vector<Mount> mounts;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    qsizetype separator = -1;
    for (qsizetype i = 6; i < fields.size(); ++i) {
      if (fields[i] == "-") {
        separator = i;
        break;
      }
    }
    if (separator < 0 || separator + 2 >= fields.size()) continue;
    Mount mount;
    mount.root = DecodeOctalEscapes(fields[3]);
    mount.mountPoint = DecodeOctalEscapes(fields[4]);
    mount.options = fields[5];
    mount.fsType = DecodeOctalEscapes(fields[separator + 1]);
    mount.source = DecodeOctalEscapes(fields[separator + 2]);
    if (separator + 3 < fields.size()) mount.superOptions = fields[separator + 3];
    if (mount.mountPoint.startsWith('/')) mounts.push_back(std::move(mount));
  }
  return mounts;
}

bool IsNetworkType(const QByteArray& fsType) {
  static const char* const kTypes[] = {
      "nfs",      "nfs4",  "cifs",        "smb3",        "smbfs",          "sshfs",    "fuse.sshfs", "9p",
      "virtiofs", "ceph",  "fuse.ceph",   "glusterfs",   "fuse.glusterfs", "afs",      "ncpfs",      "coda",
      "lustre",   "davfs", "fuse.davfs2", "fuse.rclone", "fuse.s3fs",      "orangefs", "beegfs",     "gpfs"};
  return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return fsType == t; });
}

bool IsBlockDevice(const QByteArray& source) { return source.startsWith("/dev/"); }

bool HasOption(const QByteArray& options, const char* option) {
  return options.split(',').contains(QByteArray(option));
}

// Snaps and other packaged images: squashfs, or any loop device mounted read-only.
bool IsReadOnlyImage(const Mount& mount) {
  if (mount.fsType == "squashfs") return true;
  return mount.source.startsWith("/dev/loop") &&
         (HasOption(mount.options, "ro") || HasOption(mount.superOptions, "ro"));
}

// Containers bind single files (/etc/hosts) from the host's disk; a file is no drive.
bool IsBoundFile(const Mount& mount) {
  if (mount.root == "/") return false;
  struct stat st {};
  return ::stat(mount.mountPoint.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The root filesystem is always a drive, whatever it is (a container's overlay, a live
// system's tmpfs): without it a machine would have nothing to scan.
bool IsDrive(const Mount& mount) {
  if (mount.mountPoint == "/") return true;
  if (IsNetworkType(mount.fsType)) return true;
  return IsBlockDevice(mount.source) && !IsReadOnlyImage(mount) && !IsBoundFile(mount);
}

// Of several mounts of one device, the one to show: "/" first, then a mount of the whole
// filesystem over a bind mount of a folder in it, then the shorter mount point; the earlier
// mount on a tie (the caller keeps the first it met).
bool Preferred(const Mount& a, const Mount& b) {
  if ((a.mountPoint == "/") != (b.mountPoint == "/")) return a.mountPoint == "/";
  if ((a.root == "/") != (b.root == "/")) return a.root == "/";
  return a.mountPoint.size() < b.mountPoint.size();
}

struct LabelLink {
  QByteArray target;                     // as the link says, made absolute
  std::optional<QByteArray> realTarget;  // resolved on this machine, when it exists
  QString label;
};

std::vector<LabelLink> ReadLabelLinks(const QByteArray& labelsDir) {
  std::vector<LabelLink> links;
  for (const QByteArray& name : ListDir(labelsDir)) {
    const QByteArray linkPath = labelsDir + '/' + name;
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink(linkPath.constData(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) continue;
    QByteArray target(buffer.data(), n);
    if (!target.startsWith('/')) target = labelsDir + '/' + target;
    links.push_back(
        {CleanAbsolutePath(target), RealPath(linkPath), QString::fromUtf8(DecodeHexEscapes(name))});
  }
  return links;
}

QString LabelOf(const QByteArray& device, const std::vector<LabelLink>& links) {
  const QByteArray cleanDevice = CleanAbsolutePath(device);
  const std::optional<QByteArray> realDevice = RealPath(device);
  for (const LabelLink& link : links) {
    if (link.target == cleanDevice) return link.label;
    if (realDevice && link.realTarget == realDevice) return link.label;
  }
  return {};
}

class BlockDevices {
 public:
  explicit BlockDevices(QByteArray sysBlock) : sysBlock_(std::move(sysBlock)) {}

  // The kernel's name for a device path: /dev/sdb1 → sdb1, /dev/mapper/x → dm-0.
  QByteArray KernelName(const QByteArray& device) const {
    const QByteArray base = BaseName(device);
    if (Exists(sysBlock_ + '/' + base)) return base;
    if (const auto real = RealPath(device)) return BaseName(*real);
    return base;
  }

  // A partition carries no flag of its own: its disk's counts. A mapped device (LUKS,
  // LVM) is removable when a device under it is.
  bool IsRemovable(const QByteArray& name, int depth = 0) const {
    if (name.isEmpty() || name == "." || name == "..") return false;
    const QByteArray dir = sysBlock_ + '/' + name;
    const bool partition = Exists(dir + "/partition");
    const auto flag = ReadWhole(dir + (partition ? "/../removable" : "/removable"));
    if (flag && flag->trimmed() == "1") return true;
    if (depth >= 4) return false;
    const std::vector<QByteArray> slaves = ListDir(dir + "/slaves");
    return std::any_of(slaves.begin(), slaves.end(),
                       [&](const QByteArray& slave) { return IsRemovable(slave, depth + 1); });
  }

 private:
  QByteArray sysBlock_;
};

DriveKind KindOf(const Mount& mount, const BlockDevices& blocks) {
  if (IsNetworkType(mount.fsType)) return DriveKind::Network;
  if (!IsBlockDevice(mount.source)) return DriveKind::Fixed;
  const QByteArray name = blocks.KernelName(mount.source);
  if (mount.fsType == "iso9660" || mount.fsType == "udf" || name.startsWith("sr")) return DriveKind::CdRom;
  return blocks.IsRemovable(name) ? DriveKind::Removable : DriveKind::Fixed;
}

}  // namespace

SystemVolumes::SystemVolumes(VolumeSources sources) : sources_(std::move(sources)) {}

std::vector<Drive> SystemVolumes::Drives() const {
  const std::optional<QByteArray> table = ReadWhole(sources_.mountInfo);
  if (!table) return {};
  const std::vector<Mount> mounts = ParseMountInfo(*table);

  // A later mount on the same point hides the earlier one.
  std::map<QByteArray, std::size_t> lastOnPoint;
  for (std::size_t i = 0; i < mounts.size(); ++i) lastOnPoint[mounts[i].mountPoint] = i;

  std::vector<const Mount*> chosen;
  std::map<QByteArray, std::size_t> chosenForSource;
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const Mount& mount = mounts[i];
    if (lastOnPoint[mount.mountPoint] != i || !IsDrive(mount)) continue;
    const auto [it, added] = chosenForSource.try_emplace(mount.source, chosen.size());
    if (added) {
      chosen.push_back(&mount);
    } else if (Preferred(mount, *chosen[it->second])) {
      chosen[it->second] = &mount;
    }
  }

  const BlockDevices blocks(sources_.sysBlock);
  const std::vector<LabelLink> labels =
      chosen.empty() ? std::vector<LabelLink>{} : ReadLabelLinks(sources_.labelsDir);
  std::vector<Drive> drives;
  drives.reserve(chosen.size());
  for (const Mount* mount : chosen) {
    Drive drive;
    drive.mountPoint = mount->mountPoint;
    drive.kind = KindOf(*mount, blocks);
    if (IsBlockDevice(mount->source)) drive.label = LabelOf(mount->source, labels);
    drive.device = mount->source;
    drive.fsType = mount->fsType;
    drives.push_back(std::move(drive));
  }
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.mountPoint < b.mountPoint; });
  return drives;
}

std::optional<VolumeSpace> SystemVolumes::Space(const QByteArray& mountPoint) const {
  struct statvfs st {};
  if (statvfs(mountPoint.constData(), &st) != 0) return std::nullopt;
  VolumeSpace space;
  space.totalBytes = static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
  space.freeBytes = static_cast<std::int64_t>(st.f_bfree) * static_cast<std::int64_t>(st.f_frsize);
  return space;
}

bool Volumes::OnNetworkVolume(const QByteArray& path) const {
  const std::vector<Drive> drives = Drives();
  const Drive* holder = nullptr;
  for (const Drive& d : drives) {
    const QByteArray mount = d.mountPoint.endsWith('/') ? d.mountPoint : d.mountPoint + '/';
    if ((path + '/').startsWith(mount) && (!holder || d.mountPoint.size() > holder->mountPoint.size()))
      holder = &d;
  }
  return holder && holder->kind == DriveKind::Network;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Sizes of the filesystem that holds a path.
struct VolumeSpace {
  std::int64_t totalBytes = 0;
  std::int64_t freeBytes = 0;
};

enum class DriveKind : std::uint8_t { Removable = 1, Fixed = 2, Network = 3, CdRom = 4 };

struct Drive {
  QByteArray mountPoint;  // bytes, as the mount table gives it (octal escapes like \040 decoded)
  DriveKind kind = DriveKind::Fixed;
  QString label;      // empty when none or unreadable
  QByteArray device;  // e.g. "/dev/sda1", "server:/export", "//host/share"
  QByteArray fsType;  // e.g. "ext4", "nfs4", "iso9660"

  friend bool operator==(const Drive&, const Drive&) = default;
};

class Volumes {
 public:
  virtual ~Volumes() = default;
  // The machine's drives: real mounted filesystems, one entry per device, in mount-point order.
  virtual std::vector<Drive> Drives() const = 0;
  // The filesystem's sizes, or nothing when the volume cannot be asked (no medium, gone).
  virtual std::optional<VolumeSpace> Space(const QByteArray& mountPoint) const = 0;

  // Whether the path lies on a network volume: the volume holding it is the drive with the
  // longest mount point above it.
  bool OnNetworkVolume(const QByteArray& path) const;
};

// Where SystemVolumes looks; tests point these at fixture files and folders.
struct VolumeSources {
  QByteArray mountInfo = "/proc/self/mountinfo";
  QByteArray sysBlock = "/sys/class/block";     // <name>/removable, partitions' parents
  QByteArray labelsDir = "/dev/disk/by-label";  // symlinks named by label (\x20 escapes) → device
};

// Reads the mount table, sysfs and the udev label links; sizes through statvfs.
class SystemVolumes : public Volumes {
 public:
  SystemVolumes() = default;
  explicit SystemVolumes(VolumeSources sources);
  std::vector<Drive> Drives() const override;
  std::optional<VolumeSpace> Space(const QByteArray& mountPoint) const override;

 private:
  VolumeSources sources_;
};

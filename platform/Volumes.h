#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// Sizes of the filesystem that holds a path.
struct VolumeSpace {
  std::int64_t totalBytes = 0;
  std::int64_t freeBytes = 0;
};

class Volumes {
 public:
  virtual ~Volumes() = default;
  // The filesystem's sizes, or nothing when the volume cannot be asked (no medium, gone).
  virtual std::optional<VolumeSpace> Space(const QByteArray& mountPoint) const = 0;
};

// Asks the system through statvfs.
class SystemVolumes : public Volumes {
 public:
  std::optional<VolumeSpace> Space(const QByteArray& mountPoint) const override;
};

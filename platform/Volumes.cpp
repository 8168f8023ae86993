#include "platform/Volumes.h"

#include <sys/statvfs.h>

std::optional<VolumeSpace> SystemVolumes::Space(const QByteArray& mountPoint) const {
  struct statvfs st {};
  if (statvfs(mountPoint.constData(), &st) != 0) return std::nullopt;
  VolumeSpace space;
  space.totalBytes = static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
  space.freeBytes = static_cast<std::int64_t>(st.f_bfree) * static_cast<std::int64_t>(st.f_frsize);
  return space;
}

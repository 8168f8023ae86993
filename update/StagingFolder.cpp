#include "update/StagingFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool SyncPath(const QByteArray& path, int flags) {
  const int fd = ::open(path.constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void RemoveTree(const QByteArray& path) {
  std::error_code ec;  // a folder that cannot be removed stays; the next run tries again
  std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ec);
}

}  // namespace

StagingFolder::StagingFolder(const QByteArray& programFolder) : programFolder_(programFolder) {
  QByteArray pattern = programFolder + "/" + kPrefix + "XXXXXX";
  if (::mkdtemp(pattern.data()))
    path_ = pattern;
  else
    error_ = ErrnoText();
}

StagingFolder::~StagingFolder() {
  if (IsValid()) RemoveTree(path_);
}

QString StagingFolder::SwapInto(const QByteArray& target) {
  DIR* dir = opendir(path_.constData());
  if (!dir) return ErrnoText();
  bool synced = true;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    synced = SyncPath(path_ + "/" + e->d_name, O_RDONLY) && synced;
  }
  closedir(dir);
  if (!synced || !SyncPath(path_, O_RDONLY | O_DIRECTORY)) return ErrnoText();

  struct stat old {};
  const bool targetExists = ::lstat(target.constData(), &old) == 0;
  if (targetExists && !S_ISDIR(old.st_mode)) return QStringLiteral("it is not a folder");
  if (::chmod(path_.constData(), targetExists ? (old.st_mode & 07777) : 0755) != 0) return ErrnoText();

  const int done = targetExists
                       ? ::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE)
                       : ::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
  if (done != 0) return ErrnoText();
  SyncPath(programFolder_, O_RDONLY | O_DIRECTORY);
  // path_ now holds the old set (or nothing at all), which goes with this object.
  if (!targetExists) path_.clear();
  return {};
}

void StagingFolder::RemoveLeftovers(const QByteArray& programFolder) {
  DIR* dir = opendir(programFolder.constData());
  if (!dir) return;
  QList<QByteArray> leftovers;
  while (const dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, kPrefix, std::strlen(kPrefix)) != 0) continue;
    const QByteArray path = programFolder + "/" + e->d_name;
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) leftovers.append(path);
  }
  closedir(dir);
  for (const QByteArray& path : leftovers) RemoveTree(path);
}

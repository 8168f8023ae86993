/*
 * Keeps a new base set in a dot-prefixed, uniquely named folder beside the target until it is
 * swapped in, and deletes such folders afterwards. The constructor makes the folder with mkdtemp.
 * SwapInto flushes its entries to disk, copies the target's mode onto it and trades places with
 * the target in one renameat2 call; after that, path_ names the old set, or is cleared when there
 * was no target. Remove, the destructor and RemoveLeftovers all delete through RemoveTree, which
 * retries once after giving the owner full rights on the tree's folders.
 */
#include "update/StagingFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Reads errno as it stands, so it must be called right after the failing call, before anything
// else can change errno.
QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool SyncPath(const QByteArray& path, int flags) {
  // O_CLOEXEC keeps the descriptor from being inherited by a program started while it is open.
  const int fd = ::open(path.constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  // Gives false when open or fsync fails; once open succeeds, the descriptor is closed whatever
  // fsync returns.
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Gives the owner full rights on every folder of the tree (links not followed), so that the
// files in it can be removed: a set swapped out of a read-only bases/ keeps that folder's mode.
void MakeFoldersWritable(const std::filesystem::path& top) {
  namespace fs = std::filesystem;
  auto grant = [](const fs::path& folder) {
    struct stat st {};
    // Uses lstat, not stat, so a link to a folder is never changed. Only folders missing an owner
    // bit are touched: 0555 becomes 0755, and 02550 becomes 02750.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IRWXU) != S_IRWXU)
      ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
  };
  grant(top);
  std::error_code ec;
  // Unreadable subfolders are skipped instead of ending the walk. Any other error stops the walk,
  // and RemoveTree's second attempt then reports what is left.
  for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) grant(it->path());
  }
}

// Empty when the tree is gone; otherwise why it stays (the next run tries again).
QString RemoveTree(const QByteArray& path) {
  namespace fs = std::filesystem;
  const fs::path top(path.toStdString());
  std::error_code ec;
  // The first attempt makes no chmod calls; the walk over the tree runs only when this attempt
  // fails.
  fs::remove_all(top, ec);
  if (!ec) return {};
  MakeFoldersWritable(top);
  ec.clear();
  fs::remove_all(top, ec);
  return ec ? QString::fromStdString(ec.message()) : QString();
}

}  // namespace

StagingFolder::StagingFolder(const QByteArray& programFolder) : programFolder_(programFolder) {
  QByteArray pattern = programFolder + "/" + kPrefix + "XXXXXX";
  // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700. On failure path_
  // stays empty, which is what IsValid tests.
  if (::mkdtemp(pattern.data()))
    path_ = pattern;
  else
    error_ = ErrnoText();
}

StagingFolder::~StagingFolder() {
  // A failure here goes unreported: the folder keeps its prefix, so RemoveLeftovers in a later run
  // finds it.
  if (IsValid()) RemoveTree(path_);
}

QString StagingFolder::Remove() {
  if (!IsValid()) return {};
  const QString error = RemoveTree(path_);
  // path_ is kept on failure, so the caller can name the folder that stays and the destructor
  // tries once more.
  if (error.isEmpty()) path_.clear();
  return error;
}

QString StagingFolder::SwapInto(const QByteArray& target) {
  DIR* dir = opendir(path_.constData());
  if (!dir) return ErrnoText();
  bool synced = true;
  while (const dirent* e = readdir(dir)) {
    // Skips . and .. and every other name that starts with a dot. Only the top-level entries are
    // synced, and one failure does not stop the others.
    if (e->d_name[0] == '.') continue;
    synced = SyncPath(path_ + "/" + e->d_name, O_RDONLY) && synced;
  }
  closedir(dir);
  // The folder itself is synced as well, so its list of entries is on disk before the rename makes
  // it visible.
  if (!synced || !SyncPath(path_, O_RDONLY | O_DIRECTORY)) return ErrnoText();

  struct stat old {};
  const bool targetExists = ::lstat(target.constData(), &old) == 0;
  if (targetExists && !S_ISDIR(old.st_mode)) return QStringLiteral("it is not a folder");
  // mkdtemp left the folder at 0700, and without this step the swapped-in set would keep that
  // mode. The old folder's permission and special bits carry over.
  if (::chmod(path_.constData(), targetExists ? (old.st_mode & 07777) : 0755) != 0) return ErrnoText();

  // RENAME_EXCHANGE swaps both names at once, so the target path always names a complete set.
  // RENAME_NOREPLACE fails instead of overwriting a target created in the meantime.
  const int done = targetExists
                       ? ::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE)
                       : ::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
  if (done != 0) return ErrnoText();
  // Syncing the parent folder writes the rename itself to disk.
  SyncPath(programFolder_, O_RDONLY | O_DIRECTORY);
  // path_ now holds the old set (or nothing at all), which goes with this object.
  if (!targetExists) path_.clear();
  return {};
}

QStringList StagingFolder::RemoveLeftovers(const QByteArray& programFolder) {
  QStringList left;
  DIR* dir = opendir(programFolder.constData());
  if (!dir) return left;
  // Paths are gathered first and deleted only after closedir, so the removals do not change the
  // folder while it is being read.
  QList<QByteArray> leftovers;
  while (const dirent* e = readdir(dir)) {
    // Only names that start with the prefix count; the lstat below leaves out links and plain
    // files that carry it.
    if (std::strncmp(e->d_name, kPrefix, std::strlen(kPrefix)) != 0) continue;
    const QByteArray path = programFolder + "/" + e->d_name;
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) leftovers.append(path);
  }
  closedir(dir);
  for (const QByteArray& path : leftovers) {
    if (const QString error = RemoveTree(path); !error.isEmpty())
      left << QFile::decodeName(path) + QStringLiteral(" (") + error + QStringLiteral(")");
  }
  return left;
}

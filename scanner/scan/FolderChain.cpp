/*
 * Keeps the chain of folders from a walk's top down to the current one, with a limited number of
 * descriptors open at once. Opening a deeper level past the limit closes shallower ones, never the
 * top, and Fd reopens closed levels from their nearest open ancestor. Each reopening is checked
 * against the device and inode recorded when the level was first opened, so a folder swapped since
 * then fails with ESTALE. Begin starts a chain; Enter and Leave move down and up.
 */
#include "scanner/scan/FolderChain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "scanner/scan/FolderLister.h"

namespace {

// FD when it was opened and its status read into ST; otherwise -1 with errno, FD closed.
int WithStatus(int fd, struct stat& st) {
  // errno is saved across close so the caller sees why open or fstat failed.
  if (fd >= 0 && fstat(fd, &st) == 0) return fd;
  const int error = errno;
  if (fd >= 0) close(fd);
  errno = error;
  return -1;
}

}  // namespace

// At least two, so the top and the level being opened can both stay open.
FolderChain::FolderChain(std::size_t openLimit) : limit_(std::max<std::size_t>(openLimit, 2)) {}

FolderChain::~FolderChain() {
  for (Level& level : levels_) CloseLevel(level);
}

void FolderChain::CloseLevel(Level& level) {
  if (level.fd < 0) return;
  close(level.fd);
  level.fd = -1;
  --open_;
}

bool FolderChain::Begin(const QByteArray& path) {
  for (Level& level : levels_) CloseLevel(level);
  levels_.clear();
  shallowestMaybeOpen_ = 1;
  struct stat st {};
  const int fd = WithStatus(open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), st);
  if (fd < 0) return false;
  levels_.push_back({path, fd, st.st_dev, st.st_ino});
  ++open_;
  return true;
}

bool FolderChain::OpenLevel(std::size_t index) {
  Level& level = levels_[index];
  struct stat st {};
  const int fd = WithStatus(OpenSubfolder(levels_[index - 1].fd, level.name.constData()), st);
  if (fd < 0) return false;
  // An inode of 0 marks a level never opened; otherwise a different folder under the same name is
  // refused.
  if (level.inode != 0 && (st.st_dev != level.device || st.st_ino != level.inode)) {
    close(fd);
    errno = ESTALE;
    return false;
  }
  level.fd = fd;
  level.device = st.st_dev;
  level.inode = st.st_ino;
  ++open_;
  shallowestMaybeOpen_ = std::min(shallowestMaybeOpen_, index);
  KeepToLimit(index);
  return true;
}

void FolderChain::KeepToLimit(std::size_t keep) {
  // Closes from the shallowest level that may be open downward, sparing keep, until within the
  // limit; with a limit of 2, opening level 3 closes levels 1 and 2.
  for (std::size_t i = shallowestMaybeOpen_; open_ > limit_ && i < levels_.size(); ++i)
    if (i != keep) CloseLevel(levels_[i]);
  while (shallowestMaybeOpen_ < levels_.size() && levels_[shallowestMaybeOpen_].fd < 0)
    ++shallowestMaybeOpen_;
}

int FolderChain::Fd() {
  const std::size_t last = levels_.size() - 1;
  if (levels_[last].fd >= 0) return levels_[last].fd;
  std::size_t ancestor = last;
  while (levels_[ancestor].fd < 0) --ancestor;  // the top's stays open
  for (std::size_t i = ancestor + 1; i <= last; ++i)
    if (!OpenLevel(i)) return -1;
  return levels_[last].fd;
}

bool FolderChain::Enter(const QByteArray& name) {
  if (Fd() < 0) return false;
  levels_.push_back({name, -1, 0, 0});
  if (OpenLevel(levels_.size() - 1)) return true;
  // errno is kept across pop_back so the caller sees why opening failed.
  const int error = errno;
  levels_.pop_back();
  errno = error;
  return false;
}

void FolderChain::Leave() {
  if (levels_.size() <= 1) return;
  CloseLevel(levels_.back());
  levels_.pop_back();
  shallowestMaybeOpen_ = std::min(shallowestMaybeOpen_, levels_.size());
}

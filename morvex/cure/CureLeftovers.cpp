#include "morvex/cure/CureLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvex {
namespace {

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the entry is a leftover; it is removed only while its lock is held here, so that no
// cure can start using it in between.
bool RemoveIfLeftover(int folder, const char* name) {
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
      opened.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // The name must still be the file that was checked and locked.
    struct stat named {};
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      removed = unlinkat(folder, name, 0) == 0;
  }
  close(fd);
  return removed;
}

}  // namespace

bool CureLeftovers::IsTemporaryName(std::string_view name) {
  if (name.size() != kPrefix.size() + kRandomPart.size() || name.substr(0, kPrefix.size()) != kPrefix)
    return false;
  for (char c : name.substr(kPrefix.size()))
    if (!IsLetterOrDigit(c)) return false;
  return true;
}

int CureLeftovers::RemoveIn(int folder) {
  // A listing of its own: the caller's descriptor may be O_PATH, and keeps its position.
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    close(fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (RemoveIfLeftover(fd, entry->d_name)) ++removed;
  }
  closedir(listing);
  return removed;
}

}  // namespace morvex

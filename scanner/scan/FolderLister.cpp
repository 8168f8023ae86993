#include "scanner/scan/FolderLister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Lists the folder open as `fd`, which it takes over and closes. False with errno set when the
// folder could not be listed whole.
bool ListAndClose(int fd, std::vector<FolderEntry>& entries) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  rewinddir(dir);  // a copy of a caller's descriptor shares its position
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir);
    if (!d) {
      if (errno != 0) error = errno;
      break;
    }
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat st {};
    if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) error = errno;  // not gone meanwhile: the listing is not whole
      continue;
    }
    FolderEntry e;
    e.name = QByteArray(n);
    e.isFolder = S_ISDIR(st.st_mode);
    e.isFile = S_ISREG(st.st_mode);
    if (!e.isFolder && !e.isFile) continue;
    e.size = static_cast<std::int64_t>(st.st_size);
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    e.mode = st.st_mode;
    entries.push_back(std::move(e));
  }
  closedir(dir);
  errno = error;
  return error == 0;
}

}  // namespace

bool ListFolderAt(int folderFd, std::vector<FolderEntry>& entries) {
  entries.clear();
  // closedir() closes the descriptor it reads: it gets a copy of the caller's.
  const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 && ListAndClose(fd, entries);
}

int OpenSubfolder(int parentFd, const char* name) {
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOTDIR) {
    // With O_DIRECTORY a link says "not a folder"; say what it is.
    struct stat st {};
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      errno = ELOOP;
    else
      errno = ENOTDIR;
  }
  return fd;
}


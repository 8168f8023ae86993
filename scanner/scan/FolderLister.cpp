#include "scanner/scan/FolderLister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ListFolder(const QByteArray& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  while (dirent* d = readdir(dir)) {
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat st {};
    if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    FolderEntry e;
    e.name = QByteArray(n);
    e.isFolder = S_ISDIR(st.st_mode);
    e.isFile = S_ISREG(st.st_mode);
    if (!e.isFolder && !e.isFile) continue;
    e.size = static_cast<std::int64_t>(st.st_size);
    e.device = st.st_dev;
    e.mode = st.st_mode;
    entries.push_back(std::move(e));
  }
  closedir(dir);
  return true;
}

bool DeviceOf(const QByteArray& path, dev_t& device) {
  struct stat st {};
  if (stat(path.constData(), &st) != 0) return false;
  device = st.st_dev;
  return true;
}

#include "morvex/cure/FileReplacer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "morvex/FileReader.h"
#include "morvex/Pacer.h"
#include "morvex/cure/CureLeftovers.h"
#include "platform/posix/FileIo.h"

namespace morvex {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size, Pacer& pacer) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = posix::RetryOnInterrupt(
        [&] { return write(fd, data + done, std::min(size - done, FileReader::kChunk)); });
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    if (pacer.Checkpoint()) return false;
  }
  return true;
}

// A new temporary in the folder ("" or ending in "/"), locked for as long as the descriptor is
// open; -1 when none can be made.
int CreateLockedTemporary(const std::string& folder, std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = folder;
    name += CureLeftovers::kPrefix;
    name += CureLeftovers::kRandomPart;
    // Mode 0600 until the end: nobody else opens, locks or truncates it meanwhile.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Another cure's clean-up may have taken the fresh file for a leftover before it was
    // locked here; then that one holds the lock or has already removed it.
    struct stat st {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink == 1) return fd;
    close(fd);
  }
  return -1;
}

}  // namespace

bool FileReplacer::Replace(const char* path, const uint8_t* data, size_t size, Pacer& pacer,
                           const Check& check) {
  struct stat original {};
  if (lstat(path, &original) != 0 || !S_ISREG(original.st_mode)) return false;

  std::string folder(path);
  const size_t slash = folder.rfind('/');
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  CureLeftovers::RemoveIn(folder);

  std::string temp;
  const int fd = CreateLockedTemporary(folder, temp);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size, pacer) && fsync(fd) == 0 && check(fd);
  // Owner first: a change of owner clears the set-user-ID and set-group-ID bits.
  if (ok && fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM) ok = false;
  ok = ok && fchmod(fd, original.st_mode & 07777) == 0;
  ok = ok && rename(temp.c_str(), path) == 0;
  if (!ok) unlink(temp.c_str());
  // The lock goes with the descriptor, only now: until the rename the name was in use.
  close(fd);
  return ok;
}

}  // namespace morvex

/*
 * Builds the new contents in a temporary file beside the original, copies its mode bits and owner,
 * syncs it, then renames it over the path; any failure unlinks the temporary file.
 */
#include "morvex/FileReplacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "morvex/FileReader.h"
#include "morvex/Pacer.h"

namespace morvex {
namespace {

// A pacer stop returns false like a write error, so a stopped cure also unlinks the temporary
// file.
bool WriteAll(int fd, const uint8_t* data, size_t size, Pacer& pacer) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, std::min(size - done, FileReader::kChunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
    if (pacer.Checkpoint()) return false;
  }
  return true;
}

}  // namespace

bool FileReplacer::Replace(const char* path, const uint8_t* data, size_t size, Pacer& pacer) {
  struct stat original {};
  if (lstat(path, &original) != 0 || !S_ISREG(original.st_mode)) return false;

  std::string temp(path);
  const size_t slash = temp.rfind('/');
  // Keeps the folder with its slash: "dir/x" gives "dir/", and a bare "x" gives "", the working
  // folder.
  temp.resize(slash == std::string::npos ? 0 : slash + 1);
  temp += ".morvex-cure-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;

  bool ok = fchmod(fd, original.st_mode & 07777) == 0;
  // EPERM is tolerated, because without privilege the temporary file keeps the caller's owner.
  if (ok && fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM) ok = false;
  ok = ok && WriteAll(fd, data, size, pacer) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace morvex

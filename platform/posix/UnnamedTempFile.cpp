#include "platform/posix/UnnamedTempFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/RetryOnInterrupt.h"

namespace posix {

// Tries each candidate folder in turn and returns the first descriptor that O_TMPFILE gives.
int OpenUnnamedTempFile() {
  const char* tmpdir = std::getenv("TMPDIR");
  // A relative or empty TMPDIR becomes nullptr and is skipped, so the result never depends on the
  // working folder.
  const char* const folders[] = {tmpdir && tmpdir[0] == '/' ? tmpdir : nullptr, "/var/tmp",
                                 "/tmp"};
  int firstError = 0;
  for (const char* folder : folders) {
    if (!folder) continue;
    const int fd = RetryOnInterrupt(
        [&] { return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd >= 0) return fd;
    if (firstError == 0) firstError = errno;
  }
  errno = firstError;
  return -1;
}

}  // namespace posix

#include "morvex/cure/FileReplacer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A name of the temporaries' pattern (CureLeftovers) with a fresh random part.
std::string TemporaryName() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[CureLeftovers::kRandomPart.size()] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's randomness O_EXCL still keeps the name ours; only collisions grow.
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name(CureLeftovers::kPrefix);
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// A new temporary in the folder, locked for as long as the descriptor is open; -1 when none can
// be made.
int CreateLockedTemporary(int folder, std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = TemporaryName();
    // Mode 0600 until the end: nobody else opens, locks or truncates it meanwhile.
    const int fd = openat(folder, name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Another cure's clean-up may have taken the fresh file for a leftover before it was
    // locked here; then that one holds the lock or has already removed it.
    struct stat st {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink == 1) return fd;
    close(fd);
  }
  return -1;
}

}  // namespace

FileReplacer::Result FileReplacer::Replace(int folder, const char* name,
                                           const posix::FileStamp& examined, const uint8_t* data,
                                           size_t size, Pacer& pacer, const Check& check) {
  struct stat original {};
  if (fstatat(folder, name, &original, AT_SYMLINK_NOFOLLOW) != 0) return Result::Failed;
  if (!S_ISREG(original.st_mode) || !posix::FileStamp::Of(original).Matches(examined))
    return Result::Changed;

  CureLeftovers::RemoveIn(folder);
  std::string temp;
  const int fd = CreateLockedTemporary(folder, temp);
  if (fd < 0) return Result::Failed;
  bool ok = WriteAll(fd, data, size, pacer) && fsync(fd) == 0 && check(fd);
  // Owner first: a change of owner clears the set-user-ID and set-group-ID bits.
  if (ok && fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM) ok = false;
  ok = ok && fchmod(fd, original.st_mode & 07777) == 0;
  // The name must still hold the file examined; only the folder's own users could give it to
  // another file since, and then only to one of theirs.
  bool changed = false;
  if (ok && !posix::NameHolds(folder, name, examined)) {
    changed = errno == posix::kChangedSinceExamined;
    ok = false;
  }
  ok = ok && renameat(folder, temp.c_str(), folder, name) == 0;
  if (!ok) unlinkat(folder, temp.c_str(), 0);
  // The lock goes with the descriptor, only now: until the rename the name was in use.
  close(fd);
  if (ok) return Result::Replaced;
  return changed ? Result::Changed : Result::Failed;
}

}  // namespace morvex

/*
 * Opens the source as a regular file, creates the target exclusively with the source's permission
 * bits, then copies in 64 KiB reads; any failure unlinks the target.
 */
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/posix/Descriptor.h"
#include "platform/posix/FileIo.h"

namespace {

bool Pump(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = posix::RetryOnInterrupt([&] { return read(from, buffer.data(), buffer.size()); });
    if (n == 0) return true;
    if (n < 0) return false;
    if (!posix::WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
  }
}
}  // namespace

bool CopyFileNoOverwrite(const QByteArray& source, const QByteArray& target) {
  // O_NOFOLLOW refuses a symbolic link as source, and O_NONBLOCK keeps opening a FIFO from
  // blocking before fstat rejects it.
  posix::Descriptor in(open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  posix::Descriptor out(open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
  if (out.get() < 0) return false;  // an existing target stays as it is
  const bool copied = Pump(in.get(), out.get());
  // A failed close counts as a failed copy, since a delayed write error can surface only there.
  const bool closed = close(out.release()) == 0;
  if (copied && closed) return true;
  unlink(target.constData());
  return false;
}

/*
 * Copies one named file from the source folder into a sink. It refuses anything that is not a
 * regular file or that grows past the limit, and returns an empty text on success.
 */
#include "update/FolderSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QIODevice>
#include <cerrno>
#include <cstring>

#include "platform/posix/FileIo.h"

QString FolderSource::Describe() const { return QFile::decodeName(folder_); }

QString FolderSource::Fetch(const QString& name, qint64 maxBytes, QIODevice& sink) {
  const QByteArray path = folder_ + "/" + QFile::encodeName(name);
  // O_NONBLOCK: a FIFO put in place of a file must not hang us.
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  QString error;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) error = QStringLiteral("not a regular file");
  qint64 copied = 0;
  char chunk[65536];
  while (error.isEmpty()) {
    const ssize_t n = posix::RetryOnInterrupt([&] { return ::read(fd, chunk, sizeof chunk); });
    if (n < 0) error = QString::fromLocal8Bit(std::strerror(errno));
    if (n <= 0) break;
    copied += n;
    // The limit is checked before writing, so the chunk that crosses it is never stored. With
    // maxBytes at 100000, the first 65536 bytes are written and the second chunk ends the copy.
    if (copied > maxBytes) {
      error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    } else if (sink.write(chunk, n) != n) {
      error = QStringLiteral("cannot be stored: %1").arg(sink.errorString());
    }
  }
  ::close(fd);
  return error;
}

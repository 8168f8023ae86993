#include "update/UpdateLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <cerrno>

QString UpdateLog::Shown(const QString& text) {
  QString out;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029)
      out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

void UpdateLog::Note(const QString& text) {
  const QByteArray line =
      (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text + '\n').toUtf8();
  if (echo_) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), echo_);
    std::fflush(echo_);
  }
  const int fd = ::open(path_.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  // One write per line, so two runs at once do not interleave within a line.
  qsizetype done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
}

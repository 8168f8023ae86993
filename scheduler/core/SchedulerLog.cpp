#include "scheduler/core/SchedulerLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/SafeOpen.h"

SchedulerLog::SchedulerLog(const Clock& clock, const UserFormats& formats)
    : clock_(clock), formats_(formats) {}

QByteArray SchedulerLog::SystemLogPath(const QByteArray& programFolder) {
  return programFolder + "/log/system.log";
}

QString SchedulerLog::Stamp() const {
  const QDateTime now = clock_.Now();
  QString stamp = formats_.FormatShortDate(now.date());
  if (now.time() != QTime(0, 0)) stamp += QLatin1Char(' ') + formats_.FormatLongTime(now.time());
  return stamp;
}

void SchedulerLog::WriteLogLine(const QByteArray& text) {
  if (path_.isEmpty()) return;
  QByteArray line;
  if (timeStamp_ && !text.isEmpty()) line = Stamp().toUtf8() + " : ";
  line += text;
  line += "\r\n";
  // Creates the file, never its folder; never writes through a link or into a FIFO.
  const int fd = posix::OpenRegularForWrite(path_.constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return;
  const char* data = line.constData();
  qsizetype left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= n;
  }
  ::close(fd);
}

/*
 * Appends single lines to whichever file SetLogFile last named, stamped with the clock's time in
 * the user's formats. The path and the stamp switch are shared state, so callers set both before
 * writing.
 */
#include "scheduler/core/SchedulerLog.h"

#include <string_view>

#include "platform/posix/FileIo.h"

SchedulerLog::SchedulerLog(const Clock& clock, const UserFormats& formats)
    : clock_(clock), formats_(formats) {}

QByteArray SchedulerLog::SystemLogPath(const QByteArray& programFolder) {
  return programFolder + "/log/system.log";
}

QString SchedulerLog::Stamp() const {
  const QDateTime now = clock_.Now();
  QString stamp = formats_.FormatShortDate(now.date());
  // QTime compares milliseconds too, so only exactly 00:00:00.000 drops the time.
  if (now.time() != QTime(0, 0)) stamp += QLatin1Char(' ') + formats_.FormatLongTime(now.time());
  return stamp;
}

void SchedulerLog::WriteLogLine(const QByteArray& text) {
  // With no file set, the line is dropped silently.
  if (path_.isEmpty()) return;
  QByteArray line;
  // An empty text gets no stamp even with stamping on, so it writes a bare CR LF.
  if (timeStamp_ && !text.isEmpty()) line = Stamp().toUtf8() + " : ";
  line += text;
  line += "\r\n";
  // Creates the file, never its folder; never writes through a link or into a FIFO.
  posix::AppendToFile(path_.constData(), std::string_view(line.constData(), static_cast<size_t>(line.size())), 0644);
}

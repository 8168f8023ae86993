/*
 * Builds log lines with a local time stamp, writes each one to an optional echo stream, and
 * appends it to the log file. Also escapes control characters in text that comes from outside.
 */
#include "update/UpdateLog.h"

#include <QDateTime>
#include <string_view>

#include "platform/posix/FileIo.h"

QString UpdateLog::Shown(const QString& text) {
  QString out;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Works on UTF-16 units: a tab becomes \x09, and U+2028 becomes \x2028, because width 2 is
    // only a minimum.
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
  // One write per line, so two runs at once do not interleave within a line.
  posix::AppendToFile(path_.constData(), std::string_view(line.constData(), static_cast<size_t>(line.size())), 0644);
}

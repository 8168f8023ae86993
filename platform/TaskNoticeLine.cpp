/*
 * Builds and reads the one-line task notice: Line writes the "3025 " prefix and the task number,
 * Read checks the same shape back, and SocketPath names the socket in the runtime folder.
 */
#include "platform/TaskNoticeLine.h"

#include "platform/RuntimeFolder.h"

namespace TaskNoticeLine {
namespace {
QByteArray Prefix() { return QByteArray::number(kMessage) + ' '; }
}  // namespace

QString SocketPath(quint64 handle) {
  return RuntimeFolder::Location() + QStringLiteral("/sched.") + QString::number(handle);
}

QByteArray Line(quint64 task) { return Prefix() + QByteArray::number(task) + '\n'; }

std::optional<int> Read(const QByteArray& line) {
  QByteArray text = line;
  // The newline comes off before the carriage return, so "\r\n" and "\n" endings are both
  // accepted.
  if (text.endsWith('\n')) text.chop(1);
  if (text.endsWith('\r')) text.chop(1);
  const QByteArray prefix = Prefix();
  if (!text.startsWith(prefix)) return std::nullopt;
  const QByteArray digits = text.mid(prefix.size());
  // Twenty digits bound the text; toULongLong still fails past 18446744073709551615, which the ok
  // check turns away.
  if (digits.isEmpty() || digits.size() > 20) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  bool ok = false;
  const qulonglong n = digits.toULongLong(&ok);
  if (!ok) return std::nullopt;
  // Only the low 16 bits are kept: "3025 70000" gives 70000 & 0xFFFF = 4464.
  return static_cast<int>(n & 0xFFFF);
}

}  // namespace TaskNoticeLine

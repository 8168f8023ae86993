/*
 * Locates the console scanner in a program folder, verifies it against the SHA-256 in its digest
 * file, and builds the argument list a task starts it with. Defect runs its checks in a fixed
 * order: present, executable regular file, readable digest, readable program, matching hash. The
 * first one that fails is the reason returned. Arguments puts the task's path first, then its
 * switches, the handle with the task number, and the log name from TaskLogFileName.
 */
#include "scheduler/core/ConsoleScanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <cctype>

#include "scheduler/core/TaskLogName.h"

namespace {

// The first field of a sha256sum line: 64 hex digits.
std::optional<QByteArray> ReadDigest(const QByteArray& path) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Only the first 256 bytes are read. After trimming, the digest is whatever stands before the
  // first blank, then before the first tab.
  const QByteArray first = file.read(256).trimmed().split(' ').value(0).split('\t').value(0);
  if (first.size() != 64) return std::nullopt;
  for (char c : first) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // Lower-cased because toHex produces lower-case digits, so an upper-case digest file still
  // matches.
  return first.toLower();
}

}  // namespace

ConsoleScanner::ConsoleScanner(QByteArray programFolder) : folder_(std::move(programFolder)) {}

QByteArray ConsoleScanner::ProgramPath() const { return folder_ + "/" + kFileName; }

std::optional<QString> ConsoleScanner::Defect() const {
  const QByteArray path = ProgramPath();
  struct stat st {};
  // stat follows links, so a link to an executable regular file passes these two checks.
  if (::stat(path.constData(), &st) != 0) return QStringLiteral("the program is missing");
  if (!S_ISREG(st.st_mode) || ::access(path.constData(), X_OK) != 0)
    return QStringLiteral("the program is not an executable file");
  // The digest is read before the program, so a missing digest file is reported without hashing
  // anything.
  const auto expected = ReadDigest(folder_ + "/" + kDigestFileName);
  if (!expected) return QStringLiteral("its digest file is missing or unreadable");
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("the program cannot be read");
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // addData reads the open file to its end; a read failure gives the same reason as a failed open.
  if (!hash.addData(&file)) return QStringLiteral("the program cannot be read");
  if (hash.result().toHex() != *expected) return QStringLiteral("its digest does not match");
  return std::nullopt;
}

QByteArray ConsoleScanner::TaskLogFileName(const ScheduledTask& task) {
  // An empty name becomes "report.txt", which TaskLogFileName turns into "report.txt.log".
  return ::TaskLogFileName(task.name.empty() ? std::string_view("report.txt") : task.name);
}

QList<QByteArray> ConsoleScanner::Arguments(const ScheduledTask& task, quint64 handle) {
  QList<QByteArray> args;
  args.append(QByteArray::fromStdString(task.path));
  // simplified collapses runs of whitespace, so the split leaves an empty piece only when `param`
  // is blank. The next line drops that piece.
  for (const QByteArray& sw : QByteArray::fromStdString(task.param).simplified().split(' ')) {
    if (!sw.isEmpty()) args.append(sw);
  }
  // For example, handle 42 and task 3 give "/sched:42:3".
  args.append("/sched:" + QByteArray::number(handle) + ":" + QByteArray::number(task.number));
  args.append("/log=log/" + TaskLogFileName(task));
  return args;
}

/*
 * Builds the text blocks of a scan record (header, engine line, finding lines, summary) and writes
 * the log through one append-only descriptor. Open must come before Write: it creates missing
 * folders, moves the previous log aside and creates a fresh regular file, or else empties the
 * existing one in place when it has a single name. After the first failed write, Write stops for
 * good and keeps the reason in failure_, which Close also fills when close fails. Finding is the
 * ConsoleReport route into Write.
 */
#include "vyr32c/ScanLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "platform/posix/FileIo.h"
#include "platform/posix/LineEscape.h"
#include "platform/posix/SafeOpen.h"

namespace {

QByteArray Stamp(const QDateTime& time) {
  return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
}

// Hours do not wrap at 24; for example 3723500 ms gives s = 3723 and the text "1:02:03".
QByteArray Duration(qint64 ms) {
  const qint64 s = ms / 1000;
  return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60).toLatin1();
}

const char* FilesText(FileChoice files) {
  switch (files) {
    case FileChoice::Smart: return "smart choice (program types, executables, program headers)";
    case FileChoice::Programs: return "*.com, *.exe and executables";
    case FileChoice::All: return "all files";
  }
  // Reached only for a value that is none of the cases above, which gives an empty text.
  return "";
}

const char* ActionText(InfectedAction action) {
  switch (action) {
    case InfectedAction::ReportOnly: return "report only";
    case InfectedAction::CureAll: return "cure";
    case InfectedAction::DeleteAll: return "delete";
    case InfectedAction::CureOrDelete: return "cure, else delete";
  }
  return "";
}

const char* YesNo(bool on) { return on ? "yes" : "no"; }

// Creates every missing folder of the path, like mkdir -p.
bool MakeFolders(const QByteArray& folder) {
  if (folder.isEmpty()) return true;
  struct stat st {};
  if (stat(folder.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Searching from size() - 2 skips a trailing slash: for "a/b/" it finds the slash at 1, so the
  // parent is "a". A slash at 0 (the root) or none at all ends the recursion.
  const int slash = folder.lastIndexOf('/', folder.size() - 2);
  if (slash > 0 && !MakeFolders(folder.left(slash))) return false;
  // EEXIST counts as success, so a folder made by someone else between the stat and the mkdir does
  // not fail the call.
  return mkdir(folder.constData(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

namespace ScanRecord {

QByteArray Field(const QByteArray& bytes) {
  return QByteArray::fromStdString(posix::EscapedForLine(bytes.toStdString()));
}

QByteArray Rule() { return QByteArray(68, '-') + '\n'; }

QByteArray Header(const ConsoleCommand& c, const QDateTime& start) {
  QByteArray t = Rule();
  t += "VYR console scanner vyr32c\n";
  t += "Object     : " + Field(c.object) + '\n';
  QList<QByteArray> switches;
  for (const QByteArray& s : c.switches) switches.append(Field(s));  // "/log=" holds a path
  t += "Switches   : " + (switches.isEmpty() ? QByteArray("(none)") : switches.join(' ')) + '\n';
  t += QByteArray("Files      : ") + FilesText(c.files) + '\n';
  t += QByteArray("Action     : ") + ActionText(c.action) + '\n';
  t += QByteArray("Archives   : ") + YesNo(c.archives) + "    Subfolders: " + YesNo(c.subfolders) +
       "    Heuristic analyser: " + (c.heuristics ? "on" : "off") + '\n';
  t += "Started    : " + Stamp(start) + '\n';
  return t;
}

QByteArray EngineLine(const EngineStartResult& e, const QList<QByteArray>& baseProblems) {
  QByteArray t = "Engine     : kernel v." + QByteArray::number(e.kernelVersion) + ", " +
                 QByteArray::number(e.virusesKnown) + " viruses known";
  // The libraries part appears only when at least one was loaded.
  if (e.librariesLoaded > 0) t += ", " + QByteArray::number(e.librariesLoaded) + " libraries loaded";
  t += '\n';
  for (const QByteArray& problem : baseProblems) t += "Not loaded : " + Field(problem) + '\n';
  return t + Rule();
}

QByteArray FindingLine(const QByteArray& object, const QByteArray& status,
                       const QByteArray& action) {
  QByteArray line = Field(object) + "\t - " + Field(status);
  // With an empty action, its two-space separator is left out too, so the line ends right after
  // the status.
  if (!action.isEmpty()) line += "  " + Field(action);
  return line + '\n';
}

QByteArray Summary(const ScanCounters& n, int unscanned, qint64 elapsedMs, bool stopped,
                   const QDateTime& end) {
  QByteArray t = Rule();
  t += "Files      : " + QByteArray::number(n.Files) + '\n';
  t += "Folders    : " + QByteArray::number(n.Folders) + '\n';
  t += "Archives   : " + QByteArray::number(n.Archives) + '\n';
  t += "Viruses    : " + QByteArray::number(n.Viruses) + '\n';
  t += "Bodies     : " + QByteArray::number(n.VirusBodies) + '\n';
  t += "Suspicious : " + QByteArray::number(n.Suspicious) + '\n';
  t += "Cured      : " + QByteArray::number(n.Disinfected) + '\n';
  t += "Deleted    : " + QByteArray::number(n.Deleted) + '\n';
  t += "Not scanned: " + QByteArray::number(unscanned) + '\n';
  t += "Time       : " + Duration(elapsedMs) + '\n';
  // The end time is labelled as a stop or as a finish, by `stopped`.
  if (stopped)
    t += "Stopped    : " + Stamp(end) + "  (the scan was stopped before the end)\n";
  else
    t += "Finished   : " + Stamp(end) + '\n';
  return t;
}

}  // namespace ScanRecord

ScanLog::~ScanLog() { Close(); }

QString ScanLog::Open(const QByteArray& path) {
  // Closing first releases a descriptor from an earlier Open. Clearing failure_ lets the new log
  // start whole.
  Close();
  path_ = path;
  failure_.clear();
  const int slash = path.lastIndexOf('/');
  // A bare name, or a name in the root folder, needs no folder created. errno then comes from
  // MakeFolders, for example ENOTDIR when a part of the path is not a folder.
  if (slash > 0 && !MakeFolders(path.left(slash))) {
    return QStringLiteral("The log folder for %1 cannot be created: %2.")
        .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
  }
  const auto refused = [&path](int error) {
    return QStringLiteral("The log %1 cannot be written: %2.")
        .arg(QFile::decodeName(path), QString::fromLocal8Bit(posix::ErrorText(error).c_str()));
  };
  // Whoever may write to the log's folder could leave a link there (to /etc/passwd, say): the
  // log is written only as a regular file of its own. The previous log is moved aside, and
  // rename() replaces whatever FILE.old is without following it.
  if (posix::MoveAside(path.constData(), (path + ".old").constData())) {
    // O_EXCL: a link or a file that came meanwhile is not ours to write into.
    fd_ = posix::OpenRegularForWrite(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND,
                                     0644);
    return fd_ < 0 ? refused(errno) : QString();
  }
  // A link or a non-regular file at the name is refused here. The code does not fall back to
  // opening it in place.
  if (errno == ELOOP || errno == posix::kNotRegularFile) return refused(errno);
  // Kept in place (a folder we may not rename in, FILE.old a folder): the log itself is
  // emptied, only as the regular file it is, and only when it has no other name, which could
  // be a hard link to someone else's file.
  fd_ = posix::OpenRegularForWrite(path.constData(), O_WRONLY | O_APPEND, 0);
  if (fd_ < 0) return refused(errno);
  struct stat st {};
  // The order matters: the link count is checked before anything is truncated. If fstat fails, st
  // stays zeroed, so st_nlink is 0 and the reason comes from errno. A count above 1 gets its own
  // text, because errno says nothing then.
  if (fstat(fd_, &st) != 0 || st.st_nlink != 1 || ftruncate(fd_, 0) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    return st.st_nlink > 1 ? QStringLiteral("The log %1 cannot be written: it has other names "
                                            "(hard links) and cannot be moved aside.")
                                 .arg(QFile::decodeName(path))
                           : refused(error);
  }
  return {};
}

void ScanLog::Write(const QByteArray& text) {
  // Before Open, and after a first failure, writes are dropped, so the first reason is the one
  // kept.
  if (fd_ < 0 || !failure_.isEmpty()) return;
  if (!posix::WriteAll(fd_, std::string_view(text.constData(), static_cast<size_t>(text.size()))))
    failure_ = QStringLiteral("The log %1 is incomplete: %2.")
                   .arg(QFile::decodeName(path_), QString::fromLocal8Bit(std::strerror(errno)));
}

void ScanLog::Close() {
  if (fd_ < 0) return;
  // A close failure is kept only when no write failed before it. fd_ is reset in every case, so
  // the destructor's second Close does nothing.
  if (::close(fd_) != 0 && failure_.isEmpty())
    failure_ = QStringLiteral("The log %1 is incomplete: %2.")
                   .arg(QFile::decodeName(path_), QString::fromLocal8Bit(std::strerror(errno)));
  fd_ = -1;
}

void ScanLog::Finding(const QByteArray& object, const QByteArray& status,
                      const QByteArray& action) {
  Write(ScanRecord::FindingLine(object, status, action));
}

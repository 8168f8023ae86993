/*
 * Writes the scan report in three stages: OpenReport creates or truncates the file, writes the
 * header and records the file's device and inode. AppendFindingLine and WriteReportSummary then go
 * through Append, which reopens the file by path for each write and writes only if it is still
 * that same file. Every write opens and closes its own descriptor, so no descriptor is held
 * between calls. A failed open or write switches the report off for the rest of the scan and
 * leaves one message, which TakeWriteFailure hands over once and then clears.
 */
#include "scanner/scan/ReportFile.h"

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
// The ruled line that opens and closes the header and ends the summary.
const QByteArray kRule(68, '-');
// Every report line ends in CR LF, including the blank lines around the summary.
const QByteArray kEnd("\r\n");

QByteArray Spaces(int n) { return QByteArray(n, ' '); }
QByteArray Number(qint64 n) { return QByteArray::number(n); }

// A field of a finding line: names and virus names come from outside and must not end the line.
QByteArray Field(const QByteArray& bytes) {
  // Escaping keeps a name containing a line break or tab from splitting one finding into several
  // lines or shifting its columns.
  return QByteArray::fromStdString(posix::EscapedForLine(bytes.toStdString()));
}

bool WriteAll(int fd, const QByteArray& bytes) {
  return posix::WriteAll(fd, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
}  // namespace

ReportFile::ReportFile(ScanOptions& options, const ScanState& state, const ScanCounters& counters,
                       const EngineStartResult& engine, const ProgramFolder& folder,
                       const ScanTexts& texts, const UserFormats& formats, const Clock& clock)
    : options_(options),
      state_(state),
      counters_(counters),
      engine_(engine),
      folder_(folder),
      texts_(texts),
      formats_(formats),
      clock_(clock) {}

QByteArray ReportFile::ReportPath() const {
  return folder_.File(QFile::encodeName(options_.ReportFileName));
}

QByteArray ReportFile::Text(int row) const { return texts_.Text(row, options_.Language).toUtf8(); }

void ReportFile::OpenReport() {
  // Both are reset here, so a failure from an earlier scan neither blocks this report nor is shown
  // again.
  broken_ = false;
  failure_.clear();
  if (options_.ReportFileName.isEmpty()) options_.ReportFile = false;
  if (!options_.ReportFile) return;
  // With ReportOverride each scan starts the file over; otherwise the new header follows the
  // earlier scans' reports.
  const int flags = O_WRONLY | O_CREAT | (options_.ReportOverride ? O_TRUNC : O_APPEND);
  const int fd = posix::OpenRegularForWrite(ReportPath().constData(), flags, 0644);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    options_.ReportFile = false;  // a report that cannot be opened is left out
    // A link or a special file in its place is named, so that its owner learns why.
    if (error == ELOOP || error == posix::kNotRegularFile)
      failure_ = QStringLiteral("The report file %1 is not written: %2.")
                     .arg(QFile::decodeName(ReportPath()),
                          QString::fromLocal8Bit(posix::ErrorText(error).c_str()));
    // failure_ stays empty for any other error, so the scan goes on without a report and without a
    // message.
    return;
  }
  // Append compares each reopened file against this pair, so a file removed and put back under the
  // same name is not written to.
  device_ = st.st_dev;
  inode_ = st.st_ino;
  const QDateTime now = clock_.Now();
  QByteArray header = kRule + kEnd;
  // The header lines are indented by fixed counts of spaces (10, 19, 23, 22). The libraries line
  // appears only when at least one library was loaded.
  header += Spaces(10) + Text(TextRows::ReportTitle) + " (kernel v." +
            Number(engine_.kernelVersion) + ")" + kEnd;
  header += Spaces(19) + Text(TextRows::Created) + " " +
            formats_.FormatShortDate(now.date()).toUtf8() + "  " +
            formats_.FormatLongTime(now.time()).toUtf8() + kEnd;
  if (engine_.librariesLoaded > 0)
    header += Spaces(23) + Number(engine_.librariesLoaded) + " " +
              Text(TextRows::LibrariesLoaded) + kEnd;
  header += Spaces(22) + Number(engine_.virusesKnown) + " " + Text(TextRows::VirusesKnown) + kEnd;
  header += kRule + kEnd;
  if (!WriteAll(fd, header)) {
    // A failed header write only switches the report off; no failure message is set, unlike a
    // failed Append.
    options_.ReportFile = false;
  }
  close(fd);
}

void ReportFile::AppendFindingLine(const QByteArray& object, const QString& status,
                                   const QString& action) {
  Append(Field(object) + "\t - " + Field(status.toUtf8()) + "  " + Field(action.toUtf8()) + kEnd);
}

void ReportFile::WriteReportSummary() {
  // Measured from the StartTimeMs set when the scan began, on the monotonic clock, so changing the
  // wall clock does not change it.
  const std::int64_t elapsed = clock_.MonotonicMs() - state_.StartTimeMs;
  QByteArray summary = kEnd;
  summary += Text(TextRows::FilesTested) + Number(counters_.Files) + kEnd;
  summary += Text(TextRows::InfectedFiles) + Number(counters_.VirusBodies) + kEnd;
  summary += Text(TextRows::SuspectedFiles) + Number(counters_.Suspicious) + kEnd;
  summary += Text(TextRows::CuredFiles) + Number(counters_.Disinfected) + kEnd;
  summary += Text(TextRows::DeletedFiles) + Number(counters_.Deleted) + kEnd;
  summary += Text(TextRows::ScanTime) + formats_.FormatDuration(elapsed).toUtf8() + kEnd;
  summary += kRule + kEnd + kEnd + kEnd;
  Append(summary);
}

void ReportFile::Append(const QByteArray& bytes) {
  // Once broken_ is set, every later line of this scan is dropped, so failure_ names only the
  // first failure.
  if (broken_ || !options_.ReportFile) return;
  // No O_CREAT: a report removed during the scan is incomplete, not to be begun again mid-way;
  // nor is one put in its place, least of all a link.
  int fd = posix::OpenRegularForWrite(ReportPath().constData(), O_WRONLY | O_APPEND, 0);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)) {
    close(fd);
    fd = -1;
    // A different file under the name counts as the report having gone, and the message says so.
    errno = ENOENT;
  }
  bool written = fd >= 0 && WriteAll(fd, bytes);
  // errno is saved before close, which could overwrite it. A close that fails after a full write
  // still counts as a failed write.
  const int error = errno;
  if (fd >= 0 && close(fd) != 0 && written) written = false;
  if (written) return;
  broken_ = true;
  failure_ = QStringLiteral("The report file %1 is incomplete: %2. The scan went on without it.")
                 .arg(QFile::decodeName(ReportPath()),
                      QString::fromLocal8Bit(posix::ErrorText(error).c_str()));
}

// The message is cleared as it is taken, so EndScan shows it only once per scan.
QString ReportFile::TakeWriteFailure() { return std::exchange(failure_, QString()); }

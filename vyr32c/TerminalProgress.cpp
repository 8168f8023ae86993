#include "vyr32c/TerminalProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/FileIo.h"
#include "vyr32c/ScanLog.h"

namespace {
constexpr qint64 kRefreshMs = 100;  // often enough to look alive, rare enough to cost nothing
}

TerminalProgress::TerminalProgress(int fd) : fd_(fd) {}

int TerminalProgress::Width() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void TerminalProgress::Put(const QByteArray& bytes) {
  // A terminal that went away loses the line: the log still has everything.
  posix::WriteAll(fd_, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void TerminalProgress::ClearLine() {
  if (shown_) Put("\r\033[K");
  shown_ = false;
}

void TerminalProgress::Show() {
  Put("\r\033[K" + line_);
  shown_ = true;
  sinceShown_.start();
}

QString TerminalProgress::Shortened(const QString& path, int width) {
  if (path.size() <= width) return path;
  if (width <= 3) return path.right(std::max(width, 0));
  const int head = (width - 3) / 2;
  const int tail = width - 3 - head;
  return path.left(head) + QStringLiteral("...") + path.right(tail);
}

void TerminalProgress::Progress(const ScanCounters& counters, const QByteArray& currentPath) {
  if (shown_ && sinceShown_.isValid() && sinceShown_.elapsed() < kRefreshMs) return;
  const QByteArray counts = "Files: " + QByteArray::number(counters.Files) +
                            "  Infected: " + QByteArray::number(counters.VirusBodies) + "  ";
  // One column stays free so that the cursor never wraps to a new line.
  const int room = Width() - 1 - static_cast<int>(counts.size());
  line_ = counts + Shortened(QString::fromUtf8(ScanRecord::Field(currentPath)), room).toUtf8();
  Show();
}

void TerminalProgress::Finding(const QByteArray& object, const QByteArray& status,
                               const QByteArray& action) {
  Print(ScanRecord::FindingLine(object, status, action));
}

void TerminalProgress::Print(const QByteArray& text) {
  // The progress line comes back with the next progress, with counters that include this.
  ClearLine();
  Put(text);
}

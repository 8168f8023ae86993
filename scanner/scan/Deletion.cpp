#include "scanner/scan/Deletion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QThread>
#include <cerrno>

namespace {
bool Unlink(const QByteArray& path, int& error) {
  if (unlink(path.constData()) == 0) return true;
  error = errno;
  return false;
}
}  // namespace

Deletion::Deletion(ProcessTable& processes, Registry& registry, ScanState& state,
                   const UserFormats& formats, const Clock& clock, RemoveFile remove)
    : processes_(processes),
      registry_(registry),
      state_(state),
      formats_(formats),
      clock_(clock),
      remove_(remove ? std::move(remove) : RemoveFile(Unlink)) {}

int Deletion::TerminateByExeName(const QByteArray& path) {
  // Only processes whose program is this very file (same device and inode) count: another
  // program that merely shares the file name is never touched, and neither is the scanner.
  struct stat target {};
  if (stat(path.constData(), &target) != 0) return 0;
  const auto snapshot = processes_.Snapshot();
  if (!snapshot) return 0;
  const qint64 self = getpid();
  int result = 0;
  for (const ProcessInfo& p : *snapshot) {
    if (p.pid == self || !p.exeKnown) continue;
    if (p.exeDevice != target.st_dev || p.exeInode != target.st_ino) continue;
    if (result == 0) {
      if (!processes_.Terminate(p.pid, p.startTime)) continue;  // refused or gone: passed over
      QThread::msleep(200);
      result = 1;
    } else {
      return 2;  // another process still runs the file
    }
  }
  return result;
}

bool Deletion::DeleteNowOrAtRestart(const QByteArray& path) {
  if (TerminateByExeName(path) != 2) {
    int error = 0;
    if (remove_(path, error) || error == ENOENT) return true;
  }
  registry_.WriteString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, PendingValueName(),
                        QByteArray(kDeleteCommand) + path);
  state_.RebootNeeded = true;
  return false;
}

QString Deletion::PendingValueName() const {
  // Named by the time as designed; a second deletion within the same second gets its own
  // name, so no pending deletion replaces another.
  const QString base = formats_.FormatLongTime(clock_.Now().time());
  const QStringList taken = registry_.ValueNames(RegistryRoot::LocalMachine, RegistryKeys::RunOnce);
  QString name = base;
  for (int n = 2; taken.contains(name, Qt::CaseInsensitive); ++n)
    name = QStringLiteral("%1 (%2)").arg(base).arg(n);
  return name;
}

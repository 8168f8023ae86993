#include "scanner/scan/Deletion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <QThread>
#include <cerrno>
#include <optional>

#include "platform/posix/Descriptor.h"

namespace {
bool RemoveExamined(const QByteArray& path, const posix::ExaminedFile& examined, int& error) {
  if (posix::RemoveExaminedFile(path.toStdString(), examined)) return true;
  error = errno;
  return false;
}

// The device and inode of the file to delete: the one examined, or what `path` names now.
std::optional<posix::FileStamp> TargetOf(const QByteArray& path,
                                         const posix::ExaminedFile& examined) {
  if (examined.known()) return examined.file;
  std::string name;
  const posix::Descriptor folder(posix::OpenFolderOfWithoutLinks(path.toStdString(), name));
  struct stat st {};
  if (folder.get() < 0 || fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return posix::FileStamp::Of(st);
}
}  // namespace

Deletion::Deletion(ProcessTable& processes, Registry& registry, ScanState& state,
                   const UserFormats& formats, const Clock& clock, RemoveFile remove)
    : processes_(processes),
      registry_(registry),
      state_(state),
      formats_(formats),
      clock_(clock),
      remove_(remove ? std::move(remove) : RemoveFile(RemoveExamined)) {}

int Deletion::TerminateByExeName(const QByteArray& path, const posix::ExaminedFile& examined) {
  // Only processes whose program is this very file (same device and inode) count: another
  // program that merely shares the file name is never touched, and neither is the scanner.
  const std::optional<posix::FileStamp> target = TargetOf(path, examined);
  if (!target) return 0;
  const auto snapshot = processes_.Snapshot();
  if (!snapshot) return 0;
  const qint64 self = getpid();
  int result = 0;
  for (const ProcessInfo& p : *snapshot) {
    if (p.pid == self || !p.exeKnown) continue;
    if (p.exeDevice != target->device || p.exeInode != target->inode) continue;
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

Deletion::Outcome Deletion::DeleteNowOrAtRestart(const QByteArray& path,
                                                 const posix::ExaminedFile& examined) {
  if (TerminateByExeName(path, examined) != 2) {
    int error = 0;
    if (remove_(path, examined, error) || error == ENOENT) return Outcome::Deleted;
    if (error == posix::kChangedSinceExamined) return Outcome::Changed;
  }
  const QString name = PendingValueName();
  // The identity first: a pending deletion without one is carried out only where no link leads.
  if (examined.known())
    registry_.WriteString(RegistryRoot::LocalMachine, RegistryKeys::PendingDeletions, name,
                          QByteArray::fromStdString(examined.TextAcrossRestarts()));
  else
    registry_.DeleteValue(RegistryRoot::LocalMachine, RegistryKeys::PendingDeletions, name);
  registry_.WriteString(RegistryRoot::LocalMachine, RegistryKeys::RunOnce, name,
                        QByteArray(kDeleteCommand) + path);
  state_.RebootNeeded = true;
  return Outcome::PutOff;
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

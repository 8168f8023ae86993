/*
 * Carries out put-off deletions: CarryOut walks both roots and passes each RunOnce value, with the
 * identity stored under the same name, to Delete. It removes both values only after a success.
 * RunOnceMain parses the command line and stops when the registry file exists but cannot be
 * opened. The runonce entry is dropped only when nothing was kept.
 */
#include "runonce/RunOnce.h"

#include <fcntl.h>
#include <unistd.h>

#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/posix/ExaminedFile.h"
#include "platform/posix/SafeOpen.h"
#include "platform/posix/TextCase.h"
#include "runonce/RunOnceLog.h"

namespace {

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace

PendingDeletions::PendingDeletions(Registry& registry, RunOnceLog& log) : registry_(registry), log_(log) {}

std::string PendingDeletions::Delete(const QByteArray& data,
                                     const std::optional<QByteArray>& identity) const {
  // Letter case as the command interpreter would take it; the path is the rest, bytes exactly.
  const std::string_view text(data.constData(), static_cast<std::size_t>(data.size()));
  // The command words are matched ignoring ASCII case, so "COMMAND /C DEL /x" passes, with "/x" as
  // its path.
  if (!posix::StartsWithIgnoringCase(text, kDeleteCommand)) return "not a pending deletion";
  // sizeof counts the terminating NUL, so the path starts at byte 15, just after the command's
  // trailing space.
  const QByteArray path = data.mid(qsizetype(sizeof kDeleteCommand - 1));
  if (path.isEmpty()) return "no path to delete";
  if (path.contains('\0')) return "the path holds a NUL byte";
  // A relative path would depend on where the session happens to start us.
  if (!path.startsWith('/')) return "not an absolute path";
  // Left as default, the stamps have inode 0 and are not known, so RemoveExaminedFile refuses any
  // link on the path instead of comparing stamps.
  posix::ExaminedFile examined;
  if (identity) {
    const std::optional<posix::ExaminedFile> recorded =
        posix::ExaminedFile::Parse(identity->toStdString());
    if (!recorded) return "its recorded identity is not one: " + RunOnceLog::Shown(*identity);
    examined = *recorded;
  }
  // A file already gone counts as done, so a value whose own removal failed earlier clears on a
  // later run.
  if (posix::RemoveExaminedFile(path.toStdString(), examined) || errno == ENOENT) return {};
  return "cannot delete it: " + posix::ErrorText(errno);
}

bool PendingDeletions::CarryOut() {
  bool allDone = true;
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    for (const QString& name : registry_.ValueNames(root, RegistryKeys::RunOnce)) {
      const std::optional<QByteArray> data = registry_.ReadString(root, RegistryKeys::RunOnce, name);
      if (!data) continue;  // removed meanwhile
      const std::string where =
          std::string(RootName(root)) + " value " + RunOnceLog::Shown(name.toUtf8()) + ", ";
      const std::optional<QByteArray> identity =
          registry_.ReadString(root, RegistryKeys::PendingDeletions, name);
      const std::string problem = Delete(*data, identity);
      if (!problem.empty()) {
        log_.Problem("kept " + where + RunOnceLog::Shown(*data) + ": " + problem);
        allDone = false;
        continue;
      }
      // The note is logged before the values go, so a throwing DeleteValue still leaves a record
      // that the file itself was deleted.
      log_.Note("done " + where + RunOnceLog::Shown(*data));
      try {
        registry_.DeleteValue(root, RegistryKeys::RunOnce, name);
        // If the first removal throws, this one is not tried, so both values stay together.
        registry_.DeleteValue(root, RegistryKeys::PendingDeletions, name);
      } catch (const ProfileWriteError& e) {
        // The file is gone; the value comes round again and then finds nothing to delete.
        log_.Problem("kept " + where + RunOnceLog::Shown(*data) + ": cannot remove the value: " + e.what());
        allDone = false;
      }
    }
  }
  return allDone;
}

int RunOnceMain(const std::vector<std::string>& arguments) {
  std::string fileName = "registry.ini";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--registry" && i + 1 < arguments.size()) {
      fileName = arguments[++i];
    } else if (arguments[i].starts_with("--registry=")) {
      // 11 is the length of "--registry=", and the rest is the file name; an empty rest is refused
      // below.
      fileName = arguments[i].substr(11);
    } else {
      std::fputs("usage: runonce [--registry FILE]\n", stderr);
      return 2;
    }
  }
  if (fileName.empty()) {
    std::fputs("usage: runonce [--registry FILE]\n", stderr);
    return 2;
  }
  RunOnceLog log;
  // An unreadable registry file reads as empty: that must not count as nothing left to do.
  const std::string path = ProfileFiles::ResolvePath(fileName);
  // O_NONBLOCK keeps a FIFO in the file's place from hanging this probe, and the descriptor is
  // closed at once.
  if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
    ::close(fd);
  } else if (errno != ENOENT) {
    log.Problem("cannot read the registry file " + RunOnceLog::Shown(QByteArray::fromStdString(path)) + ": " +
                posix::ErrorText(errno));
    return 1;
  }
  IniRegistry registry(ProgramFolder().Path(), fileName);
  const bool allDone = PendingDeletions(registry, log).CarryOut();
  if (allDone) registry.RemoveRunOnceEntryWhenIdle();
  return allDone ? 0 : 1;
}

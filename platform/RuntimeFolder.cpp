/*
 * Picks the per-user runtime folder and accepts it only when it checks out as a private folder;
 * any refusal is returned as readable text instead of an error code.
 */
#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "platform/posix/XdgFolders.h"

namespace RuntimeFolder {
namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

Choice Refused(const QString& path, const QString& why) {
  return {QString(), QStringLiteral("the runtime folder %1 cannot be used: %2").arg(path, why)};
}

}  // namespace

QString Location() {
  const std::string runtime = posix::RuntimeDir();
  // For example, with $XDG_RUNTIME_DIR set to /run/user/1000, this gives /run/user/1000/vyr.
  if (!runtime.empty()) return QFile::decodeName(QByteArray::fromStdString(runtime)) + QStringLiteral("/vyr");
  // With the variable unset, uid 1000 gives /tmp/vyr-1000.
  return QStringLiteral("/tmp/vyr-%1").arg(getuid());
}

Choice Check(const QString& path, uid_t owner) {
  const QByteArray name = QFile::encodeName(path);
  // EEXIST is not an error: an existing folder is accepted only after the checks below.
  if (::mkdir(name.constData(), 0700) == 0) {
    // The umask may have taken bits away; nobody else can have reached a folder this new.
    ::chmod(name.constData(), 0700);
  } else if (errno != EEXIST) {
    return Refused(path, QStringLiteral("it cannot be created (%1)").arg(ErrnoText(errno)));
  }
  struct stat st {};
  // lstat reports a link as a link, so a link to a good folder is still refused.
  if (::lstat(name.constData(), &st) != 0)
    return Refused(path, ErrnoText(errno));
  if (S_ISLNK(st.st_mode)) return Refused(path, QStringLiteral("it is a symbolic link"));
  if (!S_ISDIR(st.st_mode)) return Refused(path, QStringLiteral("it is not a folder"));
  if (st.st_uid != owner)
    return Refused(path, QStringLiteral("it belongs to user %1, not to user %2").arg(st.st_uid).arg(owner));
  // Setuid, setgid and sticky bits count too: 01700 is refused, and 0755 shows as "0755".
  if ((st.st_mode & 07777) != 0700)
    return Refused(path, QStringLiteral("its mode is %1, not 0700")
                             .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
  return {path, QString()};
}

Choice Private() { return Check(Location(), ::geteuid()); }

}  // namespace RuntimeFolder

/*
 * Reads a folder of base files the way the engine would. Describe lists each base file with its
 * size and SHA-256 by way of Digest. FirstBaseProblem loads the files through libyara to find the
 * first one that fails. CopySettingsFiles carries the folder's other regular files into a new
 * set's folder. Describe sorts by name, which is the order a manifest requires, so its list can go
 * straight into one.
 */
#include "update/BaseFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "morvex/YaraLibrary.h"
#include "morvex/bases/BaseLoader.h"
#include "platform/posix/FileIo.h"

namespace BaseFolder {
namespace {

// Files the engine or the updater makes again; they never pass from one set to the next.
bool IsRebuilt(const char* name) {
  // This is a prefix test over 14 characters, the length of "compiled.cache", so any name that
  // begins with it also counts as rebuilt. The two manifest names must match exactly.
  return std::strncmp(name, "compiled.cache", 14) == 0 ||
         std::strcmp(name, Manifest::kFileName) == 0 ||
         std::strcmp(name, Manifest::kSignatureFileName) == 0;
}

}  // namespace

QString CopySettingsFiles(const QByteArray& from, const QByteArray& to) {
  DIR* dir = opendir(from.constData());
  if (!dir) return {};  // no installed set: nothing to keep
  QString error;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (morvex::BaseLoader::IsBaseFileName(name) || IsRebuilt(name)) continue;
    const std::string source = from.toStdString() + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link, a folder or a device in the old set is
    // skipped rather than copied.
    if (lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::error_code failed;
    // With no copy options, a file already present at the target counts as a failure. The first
    // failure stops the walk, and its text is what gets returned.
    std::filesystem::copy_file(source, to.toStdString() + "/" + name, failed);
    if (failed) {
      error = QStringLiteral("cannot keep %1: %2")
                  .arg(QString::fromLocal8Bit(name), QString::fromStdString(failed.message()));
      break;
    }
  }
  closedir(dir);
  return error;
}

bool Digest(const QByteArray& path, BaseFileEntry& entry) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, and the fstat below then refuses anything
  // that is not a regular file.
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 size = 0;
  char chunk[65536];
  while (ok) {
    const ssize_t n = posix::RetryOnInterrupt([&] { return ::read(fd, chunk, sizeof chunk); });
    if (n < 0) ok = false;
    if (n <= 0) break;
    hash.addData(QByteArrayView(chunk, n));
    size += n;
  }
  ::close(fd);
  if (!ok) return false;
  entry.size = size;
  entry.sha256 = hash.result().toHex();
  return true;
}

QList<BaseFileEntry> Describe(const QByteArray& folder) {
  QList<BaseFileEntry> files;
  DIR* dir = opendir(folder.constData());
  if (!dir) return files;
  while (const dirent* e = readdir(dir)) {
    if (!morvex::BaseLoader::IsBaseFileName(e->d_name)) continue;
    BaseFileEntry entry;
    entry.name = QString::fromUtf8(e->d_name);
    // A base file that cannot be opened or read is left out of the list, and no error is given for
    // it.
    if (Digest(folder + "/" + e->d_name, entry)) files.append(entry);
  }
  closedir(dir);
  std::sort(files.begin(), files.end(),
            [](const BaseFileEntry& a, const BaseFileEntry& b) { return a.name < b.name; });
  return files;
}

QString FirstBaseProblem(const QByteArray& folder) {
  const morvex::YaraLibrary yara;
  // libyara must be running before any load.
  if (!yara.ready()) return QStringLiteral("libyara could not start");
  std::vector<morvex::BaseProblem> unread;
  const std::vector<morvex::BaseText> bases =
      morvex::BaseLoader::ReadFolder(folder.toStdString(), &unread);
  auto says = [](const morvex::BaseProblem& problem) {
    const QString where = problem.line > 0 ? QStringLiteral("line %1: ").arg(problem.line) : QString();
    return QStringLiteral("%1 does not compile: %2%3")
        .arg(QString::fromStdString(problem.file), where, QString::fromStdString(problem.message));
  };
  // A file that could not be read at all is reported before any compile problem.
  if (!unread.empty())
    return QStringLiteral("%1 %2").arg(QString::fromStdString(unread.front().file),
                                       QString::fromStdString(unread.front().message));
  // The engine's own load: its problems name first the files that do not compile alone, in
  // name order, then those that only compile apart from the others.
  const morvex::CompiledBase together = morvex::BaseLoader::Load(bases);
  if (!together.problems.empty()) return says(together.problems.front());
  // Even with no problem reported, fewer loaded files than files read means the set fails as a
  // whole.
  if (together.rules.filesLoaded() != static_cast<int>(bases.size()))
    return QStringLiteral("the base files do not compile together");
  return {};
}

}  // namespace BaseFolder

/*
 * Finds the folder of the running executable by reading the /proc/self/exe link, and joins file
 * names onto a folder path that is kept without a trailing '/'.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <vector>

QByteArray ProgramFolder::ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // A result that fills the whole buffer may be truncated, so the buffer doubles and the read
    // repeats.
    if (static_cast<size_t>(n) < buffer.size()) return QByteArray(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

ProgramFolder::ProgramFolder() {
  const QByteArray exe = ExecutablePath();
  const int slash = exe.lastIndexOf('/');
  folder_ = slash > 0 ? exe.left(slash) : QByteArray("/");
}

ProgramFolder::ProgramFolder(QByteArray folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.endsWith('/')) folder_.chop(1);
}

QByteArray ProgramFolder::File(const QByteArray& name) const {
  if (folder_ == "/") return "/" + name;
  return folder_ + "/" + name;
}

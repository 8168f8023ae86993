/*
 * Decides whether a folder entry goes to the engine by the command's file choice. The cheap tests
 * come first: the extension, then the permission bits already in the listed entry. Only for the
 * smart choice is the file itself opened, and only when those tests fail.
 */
#include "vyr32c/FileChooser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "scanner/scan/FileTypes.h"
#include "scanner/scan/ScanOptions.h"

namespace {
bool Executable(const FolderEntry& entry) { return (entry.mode & 0111) != 0; }
}  // namespace

bool StartsWithProgramHeader(int folder, const QByteArray& name) {
  // Regular files only, never through a link, never waiting on anything.
  const int fd = openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // An entry that cannot be opened is chosen, like one whose bytes cannot be read.
  if (fd < 0) return true;
  struct stat st {};
  // A fifo or device is refused here; O_NONBLOCK kept the open from waiting on it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  char head[4] = {};
  const ssize_t n = read(fd, head, sizeof head);
  close(fd);
  if (n < 0) return true;
  // Two bytes are enough: a file holding just "#!" is chosen.
  if (n >= 2 && (std::memcmp(head, "MZ", 2) == 0 || std::memcmp(head, "#!", 2) == 0)) return true;
  // A file of three bytes can never match, since the ELF test needs all four.
  return n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
}

bool FileChooser::Chosen(int folder, const FolderEntry& entry) const {
  const QByteArray extension = FileExtension(entry.name);
  switch (choice_) {
    case FileChoice::All:
      return true;
    case FileChoice::Programs:
      if (extension == ".com" || extension == ".exe") return true;
      if (archives_ && IsArchiveType(extension)) return true;
      return Executable(entry);
    case FileChoice::Smart:
      // The header is read last, so a file is opened only when neither its type nor its mode
      // already chose it.
      if (FileTypeSelected(extension, FileMasks::Programs, archives_, {})) return true;
      return Executable(entry) || StartsWithProgramHeader(folder, entry.name);
  }
  return false;
}

/*
 * Identifies a file and its folder by device, inode and change time, and removes a file only while
 * its name still holds what was examined. ExaminedFile keeps the folder and file stamps, writes
 * them as text and parses that text back. RemoveExaminedFile opens the path's folder, checks that
 * folder's inode against the record, and lets NameHolds recheck the name through that descriptor
 * before unlinkat. Without a known record the folder is reached one level at a time, never through
 * a link, and the name is removed unchecked.
 */
#include "platform/posix/ExaminedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/posix/Descriptor.h"
#include "platform/posix/RetryOnInterrupt.h"

namespace posix {
namespace {

// O_PATH opens a folder only as an anchor for the *at calls, without needing read permission on
// it; O_CLOEXEC keeps it from child processes.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The last name of PATH and the length of its folder part (0 for a bare name); false when PATH
// has no last name.
bool SplitLastName(std::string_view path, std::string& name, size_t& folderLength) {
  const size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return false;
  name.assign(last);
  // "/a/b" gives "b" and 2, "/b" gives 1 so the folder is "/", "b" gives 0, and "a/" or "a/.."
  // give false.
  folderLength = slash == std::string_view::npos ? 0 : slash == 0 ? 1 : slash;
  return true;
}

template <typename Number>
bool TakeNumber(std::string_view& text, std::string_view word, Number& value) {
  // The word must match exactly and be followed at once by digits; text is advanced past both, so
  // the calls in Parse chain in order.
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

}  // namespace

bool LastName(std::string_view path, std::string& name) {
  size_t folderLength = 0;
  return SplitLastName(path, name, folderLength);
}

FileStamp FileStamp::Of(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          Nanoseconds(st.st_ctim)};
}

bool FileStamp::SameInode(const FileStamp& other) const {
  // A device of 0 counts as unknown: the restart text keeps no device, so a parsed stamp compares
  // by inode alone.
  if (device != 0 && other.device != 0 && device != other.device) return false;
  return inode == other.inode;
}

bool FileStamp::Matches(const FileStamp& other) const {
  return SameInode(other) && changedNs == other.changedNs;
}

std::string ExaminedFile::TextAcrossRestarts() const {
  return "folder " + std::to_string(folder.inode) + " file " + std::to_string(file.inode) + " " +
         std::to_string(file.changedNs);
}

std::optional<ExaminedFile> ExaminedFile::Parse(std::string_view text) {
  ExaminedFile examined;
  if (!TakeNumber(text, "folder ", examined.folder.inode) ||
      !TakeNumber(text, " file ", examined.file.inode) ||
      !TakeNumber(text, " ", examined.file.changedNs) || !text.empty() || !examined.known())
    return std::nullopt;
  return examined;
}

bool NameHolds(int folder, const char* name, const FileStamp& stamp) {
  struct stat st {};
  // A link at the name is examined itself, so it is never regular and never matches.
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(st.st_mode) && FileStamp::Of(st).Matches(stamp)) return true;
  // A mismatch sets its own errno, so callers can tell it apart from a failed fstatat, whose errno
  // is left as it was.
  errno = kChangedSinceExamined;
  return false;
}

bool RemoveHeldName(int folder, const char* name, const FileStamp& stamp) {
  // Between the look and the removal only the folder's own users can change the name, and only
  // to something of theirs: the descriptor keeps the removal in this folder.
  return NameHolds(folder, name, stamp) && unlinkat(folder, name, 0) == 0;
}

int OpenFolderOf(std::string_view path, std::string& name) {
  size_t folderLength = 0;
  if (!SplitLastName(path, name, folderLength)) {
    errno = EISDIR;
    return -1;
  }
  const std::string folder = folderLength == 0 ? "." : std::string(path.substr(0, folderLength));
  return RetryOnInterrupt([&] { return open(folder.c_str(), kFolderFlags); });
}

int OpenFolderOfWithoutLinks(std::string_view path, std::string& name) {
  size_t folderLength = 0;
  if (!SplitLastName(path, name, folderLength)) {
    errno = EISDIR;
    return -1;
  }
  std::string_view rest = path.substr(0, folderLength);
  int folder = RetryOnInterrupt(
      [&] { return open(!rest.empty() && rest[0] == '/' ? "/" : ".", kFolderFlags); });
  // One level at a time, each opened from its parent's descriptor and never through a link.
  while (folder >= 0 && !rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string level(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (level.empty() || level == ".") continue;
    const int next = RetryOnInterrupt(
        [&] { return openat(folder, level.c_str(), kFolderFlags | O_NOFOLLOW); });
    // errno is saved because fstatat and close may overwrite it, and it is restored once the old
    // descriptor is closed.
    int error = errno;
    // O_DIRECTORY with O_NOFOLLOW says "not a folder" for a link: say what it is.
    struct stat st {};
    if (next < 0 && error == ENOTDIR &&
        fstatat(folder, level.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      error = ELOOP;
    close(folder);
    // The parent is closed at each step; a failed open leaves -1, which ends the loop with the
    // saved errno.
    folder = next;
    errno = error;
  }
  return folder;
}

bool RemoveExaminedFile(std::string_view path, const ExaminedFile& examined) {
  std::string name;
  if (!examined.known()) {
    // The Descriptor closes the folder on every return; -1 owns nothing.
    Descriptor folder(OpenFolderOfWithoutLinks(path, name));
    return folder.get() >= 0 && unlinkat(folder.get(), name.c_str(), 0) == 0;
  }
  Descriptor folder(OpenFolderOf(path, name));
  if (folder.get() < 0) return false;
  struct stat st {};
  if (fstat(folder.get(), &st) != 0) return false;
  // The folder is checked first, so a folder replaced since the examination is refused before the
  // name is even looked at.
  if (!FileStamp::Of(st).SameInode(examined.folder)) {
    errno = kChangedSinceExamined;
    return false;
  }
  return RemoveHeldName(folder.get(), name.c_str(), examined.file);
}

}  // namespace posix

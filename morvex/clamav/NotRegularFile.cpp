/*
 * Tells what a path leads to when that is not a regular file. lstat looks at the name itself, and
 * only a symbolic link is followed with stat, so the link's own failure and its target's type each
 * get their own words.
 */
#include "morvex/clamav/NotRegularFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace morvex {
namespace {

// Any type but a regular file and a link.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

std::string NotRegularFile(const std::string& path) {
  struct stat own {};
  if (lstat(path.c_str(), &own) != 0) return std::string("cannot be looked at: ") + std::strerror(errno);
  if (S_ISREG(own.st_mode)) return {};
  if (!S_ISLNK(own.st_mode)) return KindOf(own.st_mode);
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) {
    // stat failing with ENOENT or ENOTDIR on a name that lstat has just found means that the
    // link's target is missing.
    if (errno == ELOOP) return "a link that loops";
    if (errno == ENOENT || errno == ENOTDIR) return "a link to nothing";
    return std::string("a link that cannot be followed: ") + std::strerror(errno);
  }
  if (S_ISREG(target.st_mode)) return {};
  return std::string("a link to ") + KindOf(target.st_mode);
}

}  // namespace morvex

#pragma once

// Opening files that a user or a task names, without being led elsewhere by a link.
// Plain POSIX, no Qt: every program and library of the toolset may use it.

#include <sys/types.h>

#include <string>

namespace posix {

// The error left in errno when a path names something other than a regular file (a folder,
// a device, a FIFO, a socket). It is not a system error number; ErrorText knows its words.
inline constexpr int kNotRegularFile = 0x7f00;

// Opens PATH for writing (FLAGS: O_WRONLY or O_RDWR with any of O_CREAT, O_EXCL, O_TRUNC,
// O_APPEND) only when it is a regular file, or a new one that O_CREAT makes with MODE. A
// symbolic link as the last name is refused (ELOOP), never followed; so is anything that is
// not a regular file (kNotRegularFile), before it could block or be truncated. The
// descriptor is close-on-exec. Returns -1 with errno set on failure.
int OpenRegularForWrite(const char* path, int flags, mode_t mode);

// What went wrong, in words for a message: strerror's text, or ours for a link, a file that is
// not regular, or a file that changed since it was examined (ExaminedFile.h).
std::string ErrorText(int error);

// Moves the regular file PATH aside to OLDPATH, replacing whatever OLDPATH names (the name
// itself: rename() never follows a link). A link at PATH is an error (ELOOP), and so is
// anything else that is not a regular file (kNotRegularFile); both stay where they are. A
// missing PATH is no error.
bool MoveAside(const char* path, const char* oldPath);

}  // namespace posix

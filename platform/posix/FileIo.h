#pragma once

// Reading and writing whole files and descriptors, with interrupted calls retried. Plain POSIX,
// no Qt: every program and library of the toolset may use it.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/posix/RetryOnInterrupt.h"

namespace posix {

// The folder part of a path: "." for a bare name, "/" for a name at the root.
std::string ParentFolder(const std::string& path);

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Appends what fd holds up to its end to `out`. Stops early once `out` has grown by more than
// `limit` bytes (the caller sees the excess). False on a read error, with errno kept.
bool ReadAll(int fd, std::string& out, std::size_t limit = kNoLimit);

// The bytes of the regular file PATH, into `out`. Returns 0, or the error: errno's, EISDIR for
// a folder, EFBIG over `limit`, kNotRegularFile (platform/posix/SafeOpen.h) for anything else
// that is not a regular file. Opened without blocking, so a FIFO in its place cannot hang us.
int ReadRegularFile(const char* path, std::string& out, std::size_t limit = kNoLimit);

// Writes all of `bytes`. False on an error (errno kept) or when nothing more can be written
// (errno ENOSPC).
bool WriteAll(int fd, std::string_view bytes);

// Appends `bytes` to PATH in one write, so that lines of two processes never interleave. The
// file is created with MODE when missing, never written through a link or into anything but a
// regular file. False when it cannot be opened or written; errno says why.
bool AppendToFile(const char* path, std::string_view bytes, mode_t mode);

// Replaces PATH by a file holding `bytes`: a temporary in the same folder, written, flushed to
// the disk and renamed over the name, so that a reader sees the old file or the new one and
// never part of one. The folder must exist. The new file gets MODE; with keepMode, a regular
// file already at PATH passes its own mode on instead. A link at PATH is replaced, never
// followed. Returns 0 or the error.
int ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, bool keepMode);

}  // namespace posix

#pragma once

#include <QByteArray>
#include <cstddef>

// Copies a file's bytes to a new file; an existing target is never overwritten. A failed copy
// leaves no partial target behind. Paths are bytes.
bool CopyFileNoOverwrite(const QByteArray& source, const QByteArray& target);

// Writes all `size` bytes to `fd`, going on after short writes and interruptions; false with
// errno set when the system refuses (a write that makes no progress counts as a full disk).
bool WriteAll(int fd, const char* data, std::size_t size);

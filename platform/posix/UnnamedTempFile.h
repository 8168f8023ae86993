#pragma once

// A temporary file that has no name in any folder. Plain POSIX, no Qt.

namespace posix {

// Opens a new file for reading and writing with O_TMPFILE (mode 0600, close-on-exec) in
// $TMPDIR when it holds an absolute path, or else in /var/tmp, or else in /tmp. The file has
// no name, so no other user can open it or put something else in its place, and it is gone
// when the descriptor is closed. Returns -1 when no folder takes one, with the errno of the
// first folder tried.
int OpenUnnamedTempFile();

}  // namespace posix

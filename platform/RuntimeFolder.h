#pragma once

#include <QString>
#include <sys/types.h>

// The user's private folder for locks and sockets: $XDG_RUNTIME_DIR/vyr, or /tmp/vyr-<uid> when
// that variable is unset. Anyone could have made the /tmp name first, and whoever can write in
// the folder can remove or plant a lock or a socket; so the folder is used only when it is a
// real folder (not a link), owned by this user, with mode 0700.
namespace RuntimeFolder {

struct Choice {
  QString path;     // the folder, set when it can be used
  QString problem;  // why it cannot, otherwise
  bool Usable() const { return problem.isEmpty(); }
};

// Where the folder belongs: $XDG_RUNTIME_DIR/vyr, or /tmp/vyr-<uid> when the variable is unset,
// empty or not an absolute path.
QString Location();

// Creates `path` with mode 0700 when it is missing, then checks it as above. Only the last
// name is created: the folder above must exist.
Choice Check(const QString& path, uid_t owner);

// Check(Location(), this user).
Choice Private();

}  // namespace RuntimeFolder

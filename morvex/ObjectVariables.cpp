/*
 * Fills one object's external variables from its path and owner, and maps user ids to user names,
 * reading the user database once per id and keeping the answer, even an empty one.
 */
#include "morvex/ObjectVariables.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/TextCase.h"

namespace morvex {

ObjectVariables ObjectVariables::ForPath(std::string_view path, std::string owner) {
  ObjectVariables v;
  v.filepath.assign(path);
  const size_t slash = path.rfind('/');
  v.filename.assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const size_t dot = v.filename.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot != std::string::npos && dot > 0 && dot + 1 < v.filename.size()) {
    // Keeps the dot: "x.EXE" gives ".exe"; "x." and ".bashrc" give none.
    v.extension = posix::AsciiLowered(std::string_view(v.filename).substr(dot));
  }
  v.owner = std::move(owner);
  return v;
}

const std::string& OwnerNames::Of(uid_t uid) {
  const auto known = names_.find(uid);
  if (known != names_.end()) return known->second;
  std::string name;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  // ERANGE means the buffer was too small: it doubles until 1 MiB, after which an unresolved id
  // keeps an empty name.
  while ((rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (rc == 0 && found && found->pw_name) name = found->pw_name;
  return names_.emplace(uid, std::move(name)).first->second;
}

}  // namespace morvex

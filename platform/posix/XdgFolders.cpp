/*
 * Builds the XDG base folders: BaseFolder takes an absolute variable as it is, with trailing
 * slashes removed, and otherwise appends the default tail to HomeFolder.
 */
#include "platform/posix/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace posix {
namespace {

// A lone "/" is kept, so the root stays a path.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// $HOME, or the password database's home folder when HOME is unset or empty; no trailing '/'.
std::string HomeFolder() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0]) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  home = WithoutTrailingSlashes(home);
  // A home of "/" becomes empty so that the slash is not doubled: "/" + "/.config" would give
  // "//.config", while empty gives "/.config".
  return home == "/" ? std::string() : home;
}

std::string Absolute(const char* variable) {
  const char* value = std::getenv(variable);
  // A relative value counts as unset.
  return value && value[0] == '/' ? WithoutTrailingSlashes(value) : std::string();
}

std::string BaseFolder(const char* variable, const char* underHome) {
  std::string base = Absolute(variable);
  return base.empty() ? HomeFolder() + underHome : base;
}

}  // namespace

std::string ConfigHome() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }
std::string StateHome() { return BaseFolder("XDG_STATE_HOME", "/.local/state"); }
std::string CacheHome() { return BaseFolder("XDG_CACHE_HOME", "/.cache"); }
std::string RuntimeDir() { return Absolute("XDG_RUNTIME_DIR"); }

}  // namespace posix

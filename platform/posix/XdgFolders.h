#pragma once

// The user's base folders as the XDG base directory rules name them: a variable that holds an
// absolute path wins; an unset, empty or relative one gives the default under the home folder.
// Plain POSIX, no Qt. Nothing is created.

#include <string>

namespace posix {

std::string ConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::string StateHome();   // $XDG_STATE_HOME or ~/.local/state
std::string CacheHome();   // $XDG_CACHE_HOME or ~/.cache

// $XDG_RUNTIME_DIR, empty when unset or relative: that folder has no default.
std::string RuntimeDir();

}  // namespace posix

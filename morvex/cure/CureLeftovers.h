#pragma once

#include <cstddef>
#include <string_view>

namespace morvex {

// The temporary copies cures write beside the file they cure, and the ones a killed cure left.
//
// A cure holds an exclusive flock on its temporary from the moment it exists until it has been
// renamed over the original. The kernel drops that lock when the process dies, so a temporary
// whose lock can be taken is a leftover at once, while one still being written, however slowly
// (a paused scan), is never touched. An age limit could tell neither case apart.
class CureLeftovers {
 public:
  static constexpr std::string_view kPrefix = ".morvex-cure-";
  // mkstemp replaces these with six letters or digits.
  static constexpr std::string_view kRandomPart = "XXXXXX";

  // True for exactly the names mkstemp makes from the prefix.
  static bool IsTemporaryName(std::string_view name);
  // Removes the leftovers in the folder open as FOLDER (any descriptor of it, O_PATH too): names
  // of the pattern that are regular files (never links), owned by this user, with no other name,
  // and not locked. Returns how many were removed.
  static int RemoveIn(int folder);
};

}  // namespace morvex

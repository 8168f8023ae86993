#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace morvex {

class Pacer;

// Replaces a file's contents as one step: the bytes go to a temporary file in the same folder,
// which is renamed over the original, so a failure never leaves half a file. The original's
// permission bits (and owner, where allowed) are kept. Leftovers of earlier cures in that
// folder are removed first (CureLeftovers).
class FileReplacer {
 public:
  // Looks at the finished temporary, through a descriptor open for reading, before it takes
  // the original's place; false keeps the original.
  using Check = std::function<bool(int fd)>;

  // The bytes are written in bounded parts, so a mapping behind data is never copied whole.
  static bool Replace(const char* path, const uint8_t* data, size_t size, Pacer& pacer,
                      const Check& check);
};

}  // namespace morvex

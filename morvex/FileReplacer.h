#pragma once

#include <cstddef>
#include <cstdint>

namespace morvex {

class Pacer;

// Replaces a file's contents as one step: the bytes go to a temporary file in the same folder,
// which is renamed over the original, so a failure never leaves half a file. The original's
// permission bits (and owner, where allowed) are kept.
class FileReplacer {
 public:
  static bool Replace(const char* path, const uint8_t* data, size_t size, Pacer& pacer);
};

}  // namespace morvex

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/posix/ExaminedFile.h"

namespace morvex {

class Pacer;

// Replaces a file's contents as one step: the bytes go to a temporary file in the same folder,
// which is renamed over the original, so a failure never leaves half a file. The original's
// permission bits (and owner, where allowed) are kept. Leftovers of earlier cures in that
// folder are removed first (CureLeftovers). Everything goes through the descriptor of the folder
// the file was examined in, and the original is replaced only while its name still holds the file
// that was examined.
class FileReplacer {
 public:
  enum class Result { Replaced, Failed, Changed };

  // Looks at the finished temporary, through a descriptor open for reading, before it takes
  // the original's place; false keeps the original.
  using Check = std::function<bool(int fd)>;

  // Replaces NAME in the folder open as FOLDER, which must hold the file EXAMINED (else
  // Changed, and nothing is replaced). The bytes are written in bounded parts, so a mapping
  // behind data is never copied whole.
  static Result Replace(int folder, const char* name, const posix::FileStamp& examined,
                        const uint8_t* data, size_t size, Pacer& pacer, const Check& check);
};

}  // namespace morvex

#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace morvex {

// What the rules' external variables hold for one object. Every base is compiled with them
// defined (empty), and each scan sets them for the object in hand:
//   filename   the base name          filepath  the full path, as the engine names the object
//   extension  the lower-case extension with its dot, empty when there is none
//   owner      the owner's user name, empty when unknown
//   filetype   a short type name from the object's first bytes (FileType), set by the matcher
// An archive member is named by its path in the archive under the archive's own path
// ("a.zip/dir/x.exe"): filename and extension come from the member's own name.
struct ObjectVariables {
  std::string filename;
  std::string filepath;
  std::string extension;
  std::string owner;

  static ObjectVariables ForPath(std::string_view path, std::string owner);
};

// The names the rules may use, in the order the compiler defines them.
inline constexpr const char* kExternalVariables[] = {"filename", "filepath", "extension", "owner",
                                                     "filetype"};

// User names by id; a lookup per file would read the user database every time.
class OwnerNames {
 public:
  // Empty when the id has no user name.
  const std::string& Of(uid_t uid);

 private:
  std::unordered_map<uid_t, std::string> names_;
};

}  // namespace morvex

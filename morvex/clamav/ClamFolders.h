#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// One ClamAV database file to load, and how problems name it.
struct ClamDatabaseFile {
  std::string path;
  std::string shownAs;
  // Why it is not given to libclamav ("a FIFO", "a link to nothing"); empty when it is.
  std::string refused;
};

// Where the ClamAV databases come from: "clamav/" in the base folder, then the system folder that
// freshclam keeps up to date. The engine's settings file can point the system folder elsewhere
// ("clamav_system_folder = /path") or turn it off ("clamav_system_folder = none").
namespace ClamFolders {

inline constexpr const char* kSystemFolder = "/var/lib/clamav";
inline constexpr const char* kSetting = "clamav_system_folder";

// The folders to look in, in order.
std::vector<std::string> From(const std::string& baseFolder, std::string_view settingsText);
// The database files of the folders that libclamav loads, each folder's in name order.
// Hidden files and YARA rule files are passed over (the YARA bases are this engine's own).
// Of the official databases (X.cvd, X.cld) kept in more than one form or folder, only the
// newest version loads, so that no signature is loaded twice. A database name that leads to
// no regular file (a FIFO, a device, a folder, a broken link) comes with the reason it is
// refused; a link to a regular file loads as the file does.
std::vector<ClamDatabaseFile> DatabaseFiles(const std::vector<std::string>& folders);

}  // namespace ClamFolders
}  // namespace morvex

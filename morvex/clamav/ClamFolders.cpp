/*
 * Finds the ClamAV database files to hand to libclamav. From builds the folder list: the base
 * folder's "clamav" subfolder first, then the system folder, unless the settings text sets that to
 * empty or "none". DatabaseFiles lists each folder's database names in sorted order and tags each
 * with the refusal reason from NotRegularFile. Of each official database stem, it keeps only the
 * highest version found across all folders; on a tie, the earlier find wins.
 */
#include "morvex/clamav/ClamFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "morvex/SettingsFile.h"
#include "morvex/clamav/NotRegularFile.h"

namespace morvex::ClamFolders {
namespace {

// Every extension libclamav 1.4 loads from a folder, except its YARA rules.
constexpr std::array<std::string_view, 36> kExtensions = {
    ".db",  ".hdb", ".hdu", ".fp",  ".mdb",  ".mdu", ".hsb", ".hsu", ".sfp",
    ".msb", ".msu", ".ndb", ".ndu", ".ldb",  ".ldu", ".sdb", ".zmd", ".rmd",
    ".pdb", ".gdb", ".wdb", ".cbc", ".ftm",  ".cfg", ".cvd", ".cld", ".cud",
    ".cdb", ".cat", ".crb", ".idb", ".ioc",  ".pwdb", ".ign", ".ign2", ".imp"};

// The extension keeps its dot ("a.b.ndb" gives ".ndb"); a name without a dot gets an empty view,
// which matches no entry of kExtensions.
std::string_view Extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool IsDatabase(std::string_view name) {
  // Hidden names, including "." and "..", are dropped before the extension is looked at.
  if (name.empty() || name.front() == '.') return false;
  return std::find(kExtensions.begin(), kExtensions.end(), Extension(name)) != kExtensions.end();
}

bool IsOfficial(std::string_view name) {
  const std::string_view ext = Extension(name);
  return ext == ".cvd" || ext == ".cld" || ext == ".cud";
}

// The version in an official database's header ("ClamAV-VDB:time:version:..."); 0 when unreadable.
unsigned OfficialVersion(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO returns at once instead of waiting for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  char header[512];
  // Only one read of at most 512 bytes is made; a header whose version lies beyond that, or a
  // short read, gives a partial version or 0.
  const ssize_t n = read(fd, header, sizeof header);
  close(fd);
  if (n <= 0) return 0;
  std::string_view text(header, static_cast<size_t>(n));
  if (text.substr(0, 11) != "ClamAV-VDB:") return 0;
  text.remove_prefix(11);
  // The build time comes first, then the version.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return 0;
  text.remove_prefix(colon + 1);
  unsigned version = 0;
  // from_chars stops at the first non-digit, so "62:..." gives 62. On failure version stays 0, and
  // an unreadable header then loses to any readable copy.
  std::from_chars(text.data(), text.data() + text.size(), version);
  return version;
}

std::vector<std::string> SortedNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir))
    if (IsDatabase(entry->d_name)) names.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Each matching key reassigns, so the last one in the settings wins; an empty value also turns the
// system folder off.
std::vector<std::string> From(const std::string& baseFolder, std::string_view settingsText) {
  std::string system = kSystemFolder;
  SettingsFile::ForEach(settingsText, [&](std::string_view key, std::string_view value) {
    if (key == kSetting) system.assign(value);
  });
  std::vector<std::string> folders{baseFolder + "/clamav"};
  if (!system.empty() && system != "none") folders.push_back(system);
  return folders;
}

std::vector<ClamDatabaseFile> DatabaseFiles(const std::vector<std::string>& folders) {
  std::vector<ClamDatabaseFile> files;
  // The newest of each official database: its stem's index in files, and its version.
  std::map<std::string, std::pair<size_t, unsigned>, std::less<>> newest;
  std::vector<bool> superseded;
  // f indexes folders, so f == 0 is the base folder.
  for (size_t f = 0; f < folders.size(); ++f) {
    for (const std::string& name : SortedNames(folders[f])) {
      const std::string path = folders[f] + "/" + name;
      // The base folder's own databases are named as the bases are; others by their path.
      ClamDatabaseFile file{path, f == 0 ? "clamav/" + name : path, NotRegularFile(path)};
      // Refused files skip the version contest and are always kept, so they are still named as
      // problems.
      if (file.refused.empty() && IsOfficial(name)) {
        const std::string stem = name.substr(0, name.rfind('.'));
        const unsigned version = OfficialVersion(path);
        const auto known = newest.find(stem);
        if (known != newest.end()) {
          // A tie keeps the first found: the base folder before the system folder.
          if (version <= known->second.second) continue;
          superseded[known->second.first] = true;
        }
        // The stem is shared by .cvd, .cld and .cud, so "daily.cld" and "daily.cvd" compete with
        // each other.
        newest[stem] = {files.size(), version};
      }
      files.push_back(std::move(file));
      // superseded runs parallel to files, one flag per pushed entry, so the indexes stored in
      // newest stay valid.
      superseded.push_back(false);
    }
  }
  // The second pass drops superseded entries and keeps the remaining order.
  std::vector<ClamDatabaseFile> kept;
  for (size_t i = 0; i < files.size(); ++i)
    if (!superseded[i]) kept.push_back(std::move(files[i]));
  return kept;
}

}  // namespace morvex::ClamFolders

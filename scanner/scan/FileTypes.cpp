/*
 * Classifies file extensions against fixed lists of archive and program types and a user list,
 * deciding which files a scan selects for a given file mask.
 */
#include "scanner/scan/FileTypes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {
constexpr std::array<std::string_view, 5> kArchiveTypes = {".rar", ".arj", ".ace", ".zip", ".tbb"};
constexpr std::array<std::string_view, 19> kProgramTypes = {
    ".vbs", ".pif", ".ocx", ".bat", ".exe", ".com", ".sys", ".drv", ".fon", ".dll",
    ".scr", ".doc", ".dot", ".xls", ".htm", ".html", ".shtml", ".vxd", ".class"};
constexpr std::array<std::string_view, 5> kExtendedTypes = {".exe", ".com", ".scr", ".pif", ".bat"};
constexpr int kMaxUserExtensions = 256;

// An exact, case-sensitive byte match, so an extension must already be lower case, as
// FileExtension gives it.
template <size_t N>
bool In(const std::array<std::string_view, N>& list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}
}  // namespace

QByteArray FileExtension(const QByteArray& fileName) {
  // The last dot counts: "a.tar.zip" gives ".zip", and a name ending in a dot gives ".".
  const int dot = fileName.lastIndexOf('.');
  if (dot < 0) return {};
  return fileName.mid(dot).toLower();  // ASCII lower case; other bytes stay as they are
}

bool IsArchiveType(const QByteArray& extension) {
  return In(kArchiveTypes, std::string_view(extension.constData(),
                                            static_cast<size_t>(extension.size())));
}

bool FileTypeSelected(const QByteArray& extension, std::int32_t fileMask, bool testArchives,
                      const QStringList& userExtensions) {
  const std::string_view ext(extension.constData(), static_cast<size_t>(extension.size()));
  // Mask 3 passes every file, even one with no extension; a mask outside 1 to 4 passes none.
  if (fileMask == 3) return true;
  if (fileMask < 1 || fileMask > 4) return false;
  // With archive testing on, archive extensions pass under masks 1, 2 and 4 alike.
  if (testArchives && In(kArchiveTypes, ext)) return true;
  switch (fileMask) {
    case 1: return In(kProgramTypes, ext);
    case 2: return In(kExtendedTypes, ext);
    case 4: {
      // At most the first 256 user entries count; each is lowercased and prefixed with a dot, so
      // "EXE" matches ".exe".
      const int n = std::min<int>(userExtensions.size(), kMaxUserExtensions);
      for (int i = 0; i < n; ++i)
        if (extension == "." + userExtensions[i].toLower().toUtf8()) return true;
      return false;
    }
  }
  return false;
}

#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Autostart entries: the Desktop Entry files in the XDG autostart folder that stand for the
// values of the Run key. The Exec line is quoted by the Desktop Entry rules; our own key keeps
// the value's exact text beside it.
namespace AutostartEntries {

inline constexpr std::string_view kSuffix = ".desktop";

// The whole entry file for value `name` holding the command line `value`.
std::string EntryBytes(const QString& name, const std::string& value);

// What an autostart entry holds for the registry; nothing for an entry that the desktop counts
// as deleted (Hidden=true).
std::optional<std::string> EntryValue(std::string_view bytes);

// A value name as an entry file name: '/' and '%' cannot stand as themselves, and a leading
// '.' would hide the entry.
std::string EntryFileName(const QString& name);

// The entry files of the folder, sorted by name.
std::vector<std::string> EntryFiles(const std::string& folder);

// The entry of a value name in the folder: the file of that name, else one spelt with other
// letter case (value names ignore case), else the name to create.
std::string EntryPath(const std::string& folder, const QString& valueName);

// Writes the entry whole (atomic replace), creating the folder; throws ProfileWriteError.
void WriteEntry(const std::string& path, const QString& name, const std::string& value);

// Removes the entry; a missing one is no error. Throws ProfileWriteError.
void RemoveEntry(const std::string& path);

// A regular file's bytes; nothing when it is missing, unreadable or not a regular file.
std::optional<std::string> ReadEntry(const std::string& path);

}  // namespace AutostartEntries

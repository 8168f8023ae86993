/*
 * Keeps registry keys as sections of an ini file and values as keys in those sections, except
 * named values under Run, which become autostart entries through AutostartEntries. Reads take a
 * ProfileSnapshot; writes and deletes first take the RegistryWriteLock, then read a snapshot, then
 * rewrite through a ProfileEditor. Both reads and writes look up the spelling of the section and
 * key already in the file before touching them. A RunOnce write makes sure the runonce autostart
 * entry exists before the value is stored, and RemoveRunOnceEntryWhenIdle checks both RunOnce
 * sections under the same lock.
 */
#include "platform/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/AutostartEntries.h"
#include "platform/RegistryEncoding.h"
#include "platform/RegistryWriteLock.h"
#include "platform/posix/PercentCoding.h"
#include "platform/posix/TextCase.h"
#include "platform/posix/XdgFolders.h"

using AutostartEntries::EntryBytes;
using AutostartEntries::EntryFileName;
using AutostartEntries::EntryFiles;
using AutostartEntries::EntryPath;
using AutostartEntries::EntryValue;
using AutostartEntries::ReadEntry;
using AutostartEntries::RemoveEntry;
using AutostartEntries::WriteEntry;

namespace {

// Both conversions pass the size explicitly, so embedded NUL bytes are kept.
std::string ToStd(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }
QByteArray ToBytes(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Quotes would be taken off by the ini reading.
std::string EncodeData(const QByteArray& data) { return RegistryEncoding::Encode(ToStd(data), "\"'"); }

// "" is the default value, written "@" as in exported registry files; a name of our own that
// starts with '@' gets it encoded, and so does one starting with ';', which would make its line
// a comment when the key's values are listed.
std::string EncodeValueName(const QString& name) {
  // The empty name, the key's default value, is stored as "@".
  if (name.isEmpty()) return "@";
  // '=' would end the key, and '[' and ']' could make the line read like a section header.
  std::string encoded = RegistryEncoding::Encode(name.toStdString(), "=[]");
  // Encode never returns an empty string for a non-empty name, so front() is safe here. For
  // example "@x" becomes "%40x", which does not read back as the default value.
  if (encoded.front() == '@') encoded.replace(0, 1, "%40");
  if (encoded.front() == ';') encoded.replace(0, 1, "%3B");
  return encoded;
}

// This is the inverse of EncodeValueName: "@" gives the empty default name, and "%40x" decodes to
// "@x".
QString DecodeValueName(std::string_view key) {
  if (key == "@") return QString();
  return QString::fromStdString(posix::PercentDecoded(key));
}

// Strips one matching pair of quotes: "'ab'" gives ab, while "'ab\"" stays as it is. EncodeData
// escapes quotes, so only values written by other means can start with one.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// "\Software\X\" and "software\x" are one key.
QString NormalKeyPath(const QString& keyPath) {
  // Only leading and trailing backslashes go. "\\Software\\X\\" gives "Software\\X", and inner
  // separators are kept.
  qsizetype b = 0, e = keyPath.size();
  while (b < e && keyPath[b] == QLatin1Char('\\')) ++b;
  while (e > b && keyPath[e - 1] == QLatin1Char('\\')) --e;
  return keyPath.mid(b, e - b);
}

bool SameKey(const QString& keyPath, const QString& known) {
  return NormalKeyPath(keyPath).compare(NormalKeyPath(known), Qt::CaseInsensitive) == 0;
}

std::string SectionName(RegistryRoot root, const QString& keyPath) {
  // Any root other than LocalMachine is spelt HKEY_CURRENT_USER.
  std::string name = root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  const QString path = NormalKeyPath(keyPath);
  // An empty or all-backslash path names the root section alone.
  if (!path.isEmpty()) name += "\\" + path.toStdString();
  // ']' would close the section header early.
  return RegistryEncoding::Encode(name, "=]");
}

// The file matches section and key names without regard to ASCII case only; registry names
// ignore the case of every letter. These give the spelling already in the file.
std::string StoredSection(const ProfileSnapshot& ini, RegistryRoot root, const QString& keyPath) {
  // The comparison uses decoded names, so an existing "[hkey_current_user\\SOFTWARE\\x]" is reused
  // and no second section is made. The first match wins; with no match, the freshly encoded name
  // is used.
  const std::string wanted = SectionName(root, keyPath);
  const QString decoded = QString::fromStdString(posix::PercentDecoded(wanted));
  for (const std::string& name : ini.SectionNames())
    if (RegistryEncoding::SameName(QString::fromStdString(posix::PercentDecoded(name)), decoded)) return name;
  return wanted;
}

// The same lookup for a value name inside the section. A new name falls back to its encoded form.
std::string StoredKey(const ProfileSnapshot& ini, const std::string& section, const QString& valueName) {
  for (const std::string& key : ini.KeyNames(section))
    if (RegistryEncoding::SameName(DecodeValueName(key), valueName)) return key;
  return EncodeValueName(valueName);
}

// The first line of the section whose key matches, without the profile reading's length cut.
std::optional<std::string> IniValue(const ProfileSnapshot& ini, std::string_view section,
                                    std::string_view key) {
  // The key passed in is already the stored spelling, so this only has to find its line. The raw
  // value after the first '=' goes to the caller, which percent-decodes it.
  for (const std::string& line : ini.SectionLines(section)) {
    const std::size_t eq = line.find('=');
    if (posix::SameIgnoringCase(std::string_view(line).substr(0, eq), key))
      return std::string(Unquote(std::string_view(line).substr(eq + 1)));
  }
  return std::nullopt;
}

// The root is not looked at, so both roots share one set of autostart entries. The default value
// ("") stays in the ini file.
bool IsAutostartValue(const QString& keyPath, const QString& valueName) {
  return SameKey(keyPath, RegistryKeys::Run) && !valueName.isEmpty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

IniRegistry::IniRegistry(QByteArray programFolder, std::string fileName)
    : programFolder_(std::move(programFolder)), fileName_(std::move(fileName)) {
  while (programFolder_.size() > 1 && programFolder_.endsWith('/')) programFolder_.chop(1);
}

std::string IniRegistry::AutostartFolder() {
  // The configuration folder's parent is the XDG configuration base.
  return posix::ConfigHome() + "/autostart";
}

// Resolves a bare name into the configuration folder; the lock file is placed beside this path.
std::string IniRegistry::FilePath() const { return ProfileFiles::ResolvePath(fileName_); }

std::optional<QByteArray> IniRegistry::ReadString(RegistryRoot root, const QString& keyPath,
                                                  const QString& valueName) const {
  if (IsAutostartValue(keyPath, valueName)) {
    // A missing entry, or one that does not read as a value, reads as an absent value.
    const std::optional<std::string> bytes = ReadEntry(EntryPath(AutostartFolder(), valueName));
    if (!bytes) return std::nullopt;
    const std::optional<std::string> value = EntryValue(*bytes);
    if (!value) return std::nullopt;
    return ToBytes(*value);
  }
  const ProfileSnapshot ini = ProfileSnapshot::Read(fileName_);
  const std::string section = StoredSection(ini, root, keyPath);
  const std::optional<std::string> stored = IniValue(ini, section, StoredKey(ini, section, valueName));
  if (!stored) return std::nullopt;
  // Stored data is percent-encoded, so decoding gives back the exact bytes written.
  return ToBytes(posix::PercentDecoded(*stored));
}

void IniRegistry::WriteString(RegistryRoot root, const QString& keyPath, const QString& valueName,
                              const QByteArray& data) {
  if (IsAutostartValue(keyPath, valueName)) {
    WriteEntry(EntryPath(AutostartFolder(), valueName), valueName, ToStd(data));
    return;
  }
  // The folder is created only for a bare file name, which lives in the configuration folder; a
  // given path's folder is left as it is. The lock covers the snapshot read and the save, so
  // another writer cannot slip a value in between.
  const RegistryWriteLock lock(FilePath(), fileName_.find('/') == std::string::npos);
  // The starter first: a value without it would wait for a session start that never runs it.
  if (SameKey(keyPath, RegistryKeys::RunOnce)) EnsureRunOnceEntry();
  // Read after taking the lock, so the stored spellings found reflect the latest file.
  const ProfileSnapshot current = ProfileSnapshot::Read(fileName_);
  const std::string section = StoredSection(current, root, keyPath);
  ProfileEditor ini = ProfileEditor::Open(fileName_);
  ini.WriteString(section, StoredKey(current, section, valueName), EncodeData(data));
  ini.Save();
}

void IniRegistry::DeleteValue(RegistryRoot root, const QString& keyPath, const QString& valueName) {
  if (IsAutostartValue(keyPath, valueName)) {
    // Only an entry that reads back as a value is removed; other files in the autostart folder are
    // left alone.
    if (ReadString(root, keyPath, valueName)) RemoveEntry(EntryPath(AutostartFolder(), valueName));
    return;
  }
  // No folder is created: with no folder there is nothing to delete.
  const RegistryWriteLock lock(FilePath(), false);
  const ProfileSnapshot current = ProfileSnapshot::Read(fileName_);
  const std::string section = StoredSection(current, root, keyPath);
  const std::string key = StoredKey(current, section, valueName);
  // An absent value returns early, without rewriting the file.
  if (!IniValue(current, section, key)) return;
  ProfileEditor ini = ProfileEditor::Open(fileName_);
  ini.DeleteKey(section, key);
  ini.Save();
}

QStringList IniRegistry::ValueNames(RegistryRoot root, const QString& keyPath) const {
  QStringList names;
  const ProfileSnapshot ini = ProfileSnapshot::Read(fileName_);
  // Ini names come first, in file order, then the Run entries in the order EntryFiles gives them.
  for (const std::string& key : ini.KeyNames(StoredSection(ini, root, keyPath))) {
    const QString name = DecodeValueName(key);
    // Under Run only the default value lives in the ini file; named values are entries.
    if (!name.isEmpty() && SameKey(keyPath, RegistryKeys::Run)) continue;
    names.append(name);
  }
  if (SameKey(keyPath, RegistryKeys::Run)) {
    const std::string folder = AutostartFolder();
    for (const std::string& file : EntryFiles(folder)) {
      const std::optional<std::string> bytes = ReadEntry(folder + "/" + file);
      // Files that do not read as a value are skipped.
      if (!bytes || !EntryValue(*bytes)) continue;
      // The stem drops the entry suffix and is then percent-decoded back into the value name.
      const std::string_view stem = std::string_view(file).substr(0, file.size() - AutostartEntries::kSuffix.size());
      names.append(QString::fromStdString(posix::PercentDecoded(stem)));
    }
  }
  return names;
}

void IniRegistry::EnsureRunOnceEntry() const {
  // Quoted, so that the program path is never split at a blank.
  std::string command = "\"";
  // Each '"' or '\\' in the path gets a backslash. A folder "/opt/my app" gives "\"/opt/my
  // app/runonce\"".
  for (char c : ToStd(programFolder_ + "/runonce")) {
    if (c == '"' || c == '\\') command += '\\';
    command += c;
  }
  command += '"';
  // The default file needs no option; any other name or path is passed on so runonce reads the
  // same file.
  if (fileName_ != "registry.ini") {
    command += " --registry \"";
    for (char c : fileName_) {
      if (c == '"' || c == '\\') command += '\\';
      command += c;
    }
    command += '"';
  }
  const QString name = QString::fromLatin1(kRunOnceEntry);
  const std::string path = AutostartFolder() + "/" + EntryFileName(name);
  // An identical entry is not rewritten.
  if (ReadEntry(path) == EntryBytes(name, command)) return;
  WriteEntry(path, name, command);
}

bool IniRegistry::RemoveRunOnceEntryWhenIdle() {
  const RegistryWriteLock lock(FilePath(), false);
  const ProfileSnapshot ini = ProfileSnapshot::Read(fileName_);
  // A file that is there but cannot be read may well hold values.
  struct stat st {};
  // A file that is missing has no values. One that exists but could not be read keeps the entry.
  if (!ini.Exists() && ::stat(FilePath().c_str(), &st) == 0) return false;
  // A key in either RunOnce section keeps the entry.
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser})
    if (!ini.KeyNames(StoredSection(ini, root, RegistryKeys::RunOnce)).empty()) return false;
  const std::string path = AutostartFolder() + "/" + EntryFileName(QString::fromLatin1(kRunOnceEntry));
  // ENOENT counts as success, because no entry is left either way.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

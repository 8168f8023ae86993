#include "platform/Registry.h"

#include "platform/posix/FileIo.h"
#include "platform/posix/PercentCoding.h"
#include "platform/posix/SafeOpen.h"
#include "platform/posix/TextCase.h"
#include "platform/posix/XdgFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kDesktopGroup = "Desktop Entry";
constexpr std::string_view kDesktopSuffix = ".desktop";
// Our own key in an autostart entry: the value's exact text, percent-encoded.
constexpr std::string_view kCommandKey = "X-VYR-Command";

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size() || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = i + 2; k < i + n; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return n;
}

// Percent-encodes '%', control bytes, bytes that are not UTF-8, blanks at either end and every
// byte of `special`; all else stays readable.
std::string Encode(std::string_view s, std::string_view special) {
  std::size_t first = 0, last = s.size();
  while (first < last && s[first] == ' ') ++first;
  while (last > first && s[last - 1] == ' ') --last;
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const bool edgeBlank = b == ' ' && (i < first || i >= last);
    if (b == '%' || b < 0x20 || b == 0x7F || edgeBlank || special.find(static_cast<char>(b)) != special.npos) {
      posix::AppendPercentEscape(out, b);
      ++i;
      continue;
    }
    const std::size_t n = Utf8Length(s, i);
    if (n == 0) {
      posix::AppendPercentEscape(out, b);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string ToStd(const QByteArray& b) { return std::string(b.constData(), static_cast<std::size_t>(b.size())); }
QByteArray ToBytes(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Quotes would be taken off by the ini reading.
std::string EncodeData(const QByteArray& data) { return Encode(ToStd(data), "\"'"); }

// "" is the default value, written "@" as in exported registry files; a name of our own that
// starts with '@' gets it encoded, and so does one starting with ';', which would make its line
// a comment when the key's values are listed.
std::string EncodeValueName(const QString& name) {
  if (name.isEmpty()) return "@";
  std::string encoded = Encode(name.toStdString(), "=[]");
  if (encoded.front() == '@') encoded.replace(0, 1, "%40");
  if (encoded.front() == ';') encoded.replace(0, 1, "%3B");
  return encoded;
}

QString DecodeValueName(std::string_view key) {
  if (key == "@") return QString();
  return QString::fromStdString(posix::PercentDecoded(key));
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// "\Software\X\" and "software\x" are one key.
QString NormalKeyPath(const QString& keyPath) {
  qsizetype b = 0, e = keyPath.size();
  while (b < e && keyPath[b] == QLatin1Char('\\')) ++b;
  while (e > b && keyPath[e - 1] == QLatin1Char('\\')) --e;
  return keyPath.mid(b, e - b);
}

bool SameKey(const QString& keyPath, const QString& known) {
  return NormalKeyPath(keyPath).compare(NormalKeyPath(known), Qt::CaseInsensitive) == 0;
}

std::string SectionName(RegistryRoot root, const QString& keyPath) {
  std::string name = root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  const QString path = NormalKeyPath(keyPath);
  if (!path.isEmpty()) name += "\\" + path.toStdString();
  return Encode(name, "=]");
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The file matches section and key names without regard to ASCII case only; registry names
// ignore the case of every letter. These give the spelling already in the file.
std::string StoredSection(const ProfileSnapshot& ini, RegistryRoot root, const QString& keyPath) {
  const std::string wanted = SectionName(root, keyPath);
  const QString decoded = QString::fromStdString(posix::PercentDecoded(wanted));
  for (const std::string& name : ini.SectionNames())
    if (SameName(QString::fromStdString(posix::PercentDecoded(name)), decoded)) return name;
  return wanted;
}

std::string StoredKey(const ProfileSnapshot& ini, const std::string& section, const QString& valueName) {
  for (const std::string& key : ini.KeyNames(section))
    if (SameName(DecodeValueName(key), valueName)) return key;
  return EncodeValueName(valueName);
}

// The first line of the section whose key matches, without the profile reading's length cut.
std::optional<std::string> IniValue(const ProfileSnapshot& ini, std::string_view section,
                                    std::string_view key) {
  for (const std::string& line : ini.SectionLines(section)) {
    const std::size_t eq = line.find('=');
    if (posix::SameIgnoringCase(std::string_view(line).substr(0, eq), key))
      return std::string(Unquote(std::string_view(line).substr(eq + 1)));
  }
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A regular file's bytes; nothing when it is missing, unreadable or not a regular file.
std::optional<std::string> ReadRegular(const std::string& path) {
  std::string bytes;
  if (posix::ReadRegularFile(path.c_str(), bytes) != 0) return std::nullopt;
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Autostart entries (Desktop Entry files).

// The command line of a Run value, split into the program and its arguments. Arguments are
// separated by blanks; double quotes group, and in them \" and \\ stand for " and \.
struct CommandLine {
  std::string program;
  std::vector<std::string> arguments;
};

std::vector<std::string> SplitArguments(std::string_view s) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i == s.size()) return args;
    std::string arg;
    bool quoted = false;
    for (; i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t')); ++i) {
      if (s[i] == '"') {
        quoted = !quoted;
      } else if (quoted && s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
        arg += s[++i];
      } else {
        arg += s[i];
      }
    }
    args.push_back(std::move(arg));
  }
}

bool IsProgramFile(const std::string& path) {
  struct stat st {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The programs write a program's full path, which may hold blanks, sometimes followed by
// arguments. A value that starts with a quote names its program in the quotes; otherwise the
// whole value when it names a file, else the longest part before a blank that does, else the
// whole value when it is a path, else its first word.
CommandLine SplitCommandLine(const std::string& value) {
  if (!value.empty() && value.front() == '"') {
    for (std::size_t i = 1; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\')) {
        ++i;
      } else if (value[i] == '"') {
        const std::vector<std::string> program = SplitArguments(std::string_view(value).substr(0, i + 1));
        return {program.empty() ? std::string() : program.front(), SplitArguments(std::string_view(value).substr(i + 1))};
      }
    }
  }
  if (IsProgramFile(value)) return {value, {}};
  for (std::size_t blank = value.find_last_of(' '); blank != std::string::npos && blank > 0;
       blank = value.find_last_of(' ', blank - 1)) {
    if (IsProgramFile(value.substr(0, blank)))
      return {value.substr(0, blank), SplitArguments(std::string_view(value).substr(blank + 1))};
  }
  if (!value.empty() && value.front() == '/') return {value, {}};
  const std::size_t blank = value.find(' ');
  if (blank == std::string::npos) return {value, {}};
  return {value.substr(0, blank), SplitArguments(std::string_view(value).substr(blank + 1))};
}

// One argument as the Exec key wants it: in double quotes, with \ " ` $ escaped, when it holds
// a character that the Exec rules reserve.
std::string ExecArgument(const std::string& arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // A carriage return is not reserved, but some readers would take it for a line end.
  const bool reserved = arg.empty() || arg.find_first_of(kReserved) != std::string::npos ||
                        arg.find('\r') != std::string::npos;
  std::string out;
  if (reserved) out += '"';
  for (char c : arg) {
    if (reserved && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (reserved) out += '"';
  return out;
}

// The string escapes of a Desktop Entry value, applied over the Exec quoting.
std::string DesktopString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += s[i];
    }
  }
  return out;
}

std::string UndoDesktopString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += s[i];  // "\\" and anything unknown
    }
  }
  return out;
}

std::string ExecFor(const std::string& value) {
  const CommandLine cl = SplitCommandLine(value);
  if (cl.program.empty() && cl.arguments.empty()) return {};
  std::string exec = ExecArgument(cl.program);
  for (const std::string& arg : cl.arguments) exec += " " + ExecArgument(arg);
  std::string withPercent;  // a literal % is %% (field codes)
  for (char c : exec) {
    withPercent += c;
    if (c == '%') withPercent += '%';
  }
  return DesktopString(withPercent);
}

// An Exec value (string escapes already undone) back to a command line in the form the
// programs write: the program path, then the arguments, each in double quotes when it holds a
// blank or a quote. Field codes go; %% is %.
std::string CommandLineFromExec(std::string_view exec) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t' || exec[i] == '\n')) ++i;
    if (i == exec.size()) break;
    std::string arg;
    bool any = false;  // something other than a field code
    char quote = 0;
    for (; i < exec.size() && (quote || (exec[i] != ' ' && exec[i] != '\t' && exec[i] != '\n')); ++i) {
      const char c = exec[i];
      if (c == '%' && i + 1 < exec.size()) {
        if (exec[++i] == '%') {
          arg += '%';
          any = true;
        }
      } else if (quote == '\'' ? c == '\'' : c == '"' && quote) {
        quote = 0;
        any = true;
      } else if (!quote && (c == '"' || c == '\'')) {
        quote = c;
        any = true;
      } else if (quote != '\'' && c == '\\' && i + 1 < exec.size()) {
        arg += exec[++i];
        any = true;
      } else {
        arg += c;
        any = true;
      }
    }
    if (any) args.push_back(std::move(arg));
  }
  std::string out;
  for (const std::string& arg : args) {
    if (!out.empty()) out += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      out += arg;
      continue;
    }
    out += '"';
    for (char c : arg) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string EntryBytes(const QString& name, const std::string& value) {
  std::string out;
  out.append("[").append(kDesktopGroup).append("]\n");
  out.append("Type=Application\n");
  out.append("Name=").append(DesktopString(name.toStdString())).append("\n");
  out.append("Exec=").append(ExecFor(value)).append("\n");
  out.append("X-GNOME-Autostart-enabled=true\n");
  out.append(kCommandKey).append("=").append(Encode(value, "\\\"'")).append("\n");
  return out;
}

// What an autostart entry holds for the registry; nothing for an entry that the desktop counts
// as deleted (Hidden=true).
std::optional<std::string> EntryValue(std::string_view bytes) {
  const ProfileSnapshot entry = ProfileSnapshot::Parse(bytes);
  std::optional<std::string> exec, copy;
  bool hidden = false;
  // Desktop Entry keys are case-sensitive and unique; the first one counts.
  for (const std::string& line : entry.SectionLines(kDesktopGroup)) {
    const std::size_t eq = line.find('=');
    const std::string_view key = std::string_view(line).substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 1);
    if (key == "Exec" && !exec) exec = value;
    if (key == kCommandKey && !copy) copy = posix::PercentDecoded(value);
    if (key == "Hidden") hidden = value == "true";
  }
  if (hidden) return std::nullopt;
  if (copy && ExecFor(*copy) == exec.value_or(std::string())) return copy;
  return CommandLineFromExec(UndoDesktopString(exec.value_or(std::string())));
}

// A value name as an entry file name: '/' and '%' cannot stand as themselves, and a leading
// '.' would hide the entry.
std::string EntryFileName(const QString& name) {
  std::string encoded = Encode(name.toStdString(), "/");
  if (!encoded.empty() && encoded.front() == '.') encoded.replace(0, 1, "%2E");
  return encoded + std::string(kDesktopSuffix);
}

std::vector<std::string> EntryFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name.size() > kDesktopSuffix.size() && name.ends_with(kDesktopSuffix)) names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The entry of a value name: the file of that name, else one spelt with other letter case
// (value names ignore case), else the name to create.
std::string EntryPath(const QString& valueName) {
  const std::string folder = IniRegistry::AutostartFolder();
  const std::string wanted = EntryFileName(valueName);
  struct stat st {};
  if (::lstat((folder + "/" + wanted).c_str(), &st) != 0) {
    for (const std::string& name : EntryFiles(folder)) {
      const std::string_view stem = std::string_view(name).substr(0, name.size() - kDesktopSuffix.size());
      if (SameName(QString::fromStdString(posix::PercentDecoded(stem)), valueName)) return folder + "/" + name;
    }
  }
  return folder + "/" + wanted;
}

void WriteEntry(const std::string& path, const QString& name, const std::string& value) {
  std::error_code ec;
  std::filesystem::create_directories(FolderOf(path), ec);
  if (ec) throw ProfileWriteError(path, "cannot create the folder " + FolderOf(path) + ": " + ec.message());
  // Saved through the profile editor for its atomic replace; the bytes go out as they are (LF
  // line ends, which desktop entry readers need).
  ProfileEditor::FromBytes(path, EntryBytes(name, value)).Save();
}

void RemoveEntry(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw ProfileWriteError(path, posix::ErrorText(errno));
}

bool IsAutostartValue(const QString& keyPath, const QString& valueName) {
  return SameKey(keyPath, RegistryKeys::Run) && !valueName.isEmpty();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// Writers of the same registry file take turns, so that a value written by one program while
// another edits the file is never lost. The lock is a file of its own beside the registry file
// (the registry file itself is replaced on every write). Without a lock file (no folder, no
// permission) the write goes on and fails or succeeds on its own.
class IniRegistry::WriteLock {
 public:
  WriteLock(const std::string& filePath, bool createFolder) {
    const std::string folder = FolderOf(filePath);
    if (createFolder) {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
    }
    const std::string name = filePath.substr(filePath.rfind('/') + 1);
    // Read access is enough for flock, so users sharing the file can all take it.
    fd_ = ::open((folder + "/." + name.substr(0, 200) + ".lock").c_str(),
                 O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ >= 0) posix::RetryOnInterrupt([this] { return ::flock(fd_, LOCK_EX); });
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  int fd_ = -1;
};

IniRegistry::IniRegistry(QByteArray programFolder, std::string fileName)
    : programFolder_(std::move(programFolder)), fileName_(std::move(fileName)) {
  while (programFolder_.size() > 1 && programFolder_.endsWith('/')) programFolder_.chop(1);
}

std::string IniRegistry::AutostartFolder() {
  // The configuration folder's parent is the XDG configuration base.
  return posix::ConfigHome() + "/autostart";
}

std::string IniRegistry::FilePath() const { return ProfileFiles::ResolvePath(fileName_); }

std::optional<QByteArray> IniRegistry::ReadString(RegistryRoot root, const QString& keyPath,
                                                  const QString& valueName) const {
  if (IsAutostartValue(keyPath, valueName)) {
    const std::optional<std::string> bytes = ReadRegular(EntryPath(valueName));
    if (!bytes) return std::nullopt;
    const std::optional<std::string> value = EntryValue(*bytes);
    if (!value) return std::nullopt;
    return ToBytes(*value);
  }
  const ProfileSnapshot ini = ProfileSnapshot::Read(fileName_);
  const std::string section = StoredSection(ini, root, keyPath);
  const std::optional<std::string> stored = IniValue(ini, section, StoredKey(ini, section, valueName));
  if (!stored) return std::nullopt;
  return ToBytes(posix::PercentDecoded(*stored));
}

void IniRegistry::WriteString(RegistryRoot root, const QString& keyPath, const QString& valueName,
                              const QByteArray& data) {
  if (IsAutostartValue(keyPath, valueName)) {
    WriteEntry(EntryPath(valueName), valueName, ToStd(data));
    return;
  }
  const WriteLock lock(FilePath(), fileName_.find('/') == std::string::npos);
  // The starter first: a value without it would wait for a session start that never runs it.
  if (SameKey(keyPath, RegistryKeys::RunOnce)) EnsureRunOnceEntry();
  const ProfileSnapshot current = ProfileSnapshot::Read(fileName_);
  const std::string section = StoredSection(current, root, keyPath);
  ProfileEditor ini = ProfileEditor::Open(fileName_);
  ini.WriteString(section, StoredKey(current, section, valueName), EncodeData(data));
  ini.Save();
}

void IniRegistry::DeleteValue(RegistryRoot root, const QString& keyPath, const QString& valueName) {
  if (IsAutostartValue(keyPath, valueName)) {
    if (ReadString(root, keyPath, valueName)) RemoveEntry(EntryPath(valueName));
    return;
  }
  const WriteLock lock(FilePath(), false);
  const ProfileSnapshot current = ProfileSnapshot::Read(fileName_);
  const std::string section = StoredSection(current, root, keyPath);
  const std::string key = StoredKey(current, section, valueName);
  if (!IniValue(current, section, key)) return;
  ProfileEditor ini = ProfileEditor::Open(fileName_);
  ini.DeleteKey(section, key);
  ini.Save();
}

QStringList IniRegistry::ValueNames(RegistryRoot root, const QString& keyPath) const {
  QStringList names;
  const ProfileSnapshot ini = ProfileSnapshot::Read(fileName_);
  for (const std::string& key : ini.KeyNames(StoredSection(ini, root, keyPath))) {
    const QString name = DecodeValueName(key);
    // Under Run only the default value lives in the ini file; named values are entries.
    if (!name.isEmpty() && SameKey(keyPath, RegistryKeys::Run)) continue;
    names.append(name);
  }
  if (SameKey(keyPath, RegistryKeys::Run)) {
    const std::string folder = AutostartFolder();
    for (const std::string& file : EntryFiles(folder)) {
      const std::optional<std::string> bytes = ReadRegular(folder + "/" + file);
      if (!bytes || !EntryValue(*bytes)) continue;
      const std::string_view stem = std::string_view(file).substr(0, file.size() - kDesktopSuffix.size());
      names.append(QString::fromStdString(posix::PercentDecoded(stem)));
    }
  }
  return names;
}

void IniRegistry::EnsureRunOnceEntry() const {
  // Quoted, so that the program path is never split at a blank.
  std::string command = "\"";
  for (char c : ToStd(programFolder_ + "/runonce")) {
    if (c == '"' || c == '\\') command += '\\';
    command += c;
  }
  command += '"';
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
  if (ReadRegular(path) == EntryBytes(name, command)) return;
  WriteEntry(path, name, command);
}

bool IniRegistry::RemoveRunOnceEntryWhenIdle() {
  const WriteLock lock(FilePath(), false);
  const ProfileSnapshot ini = ProfileSnapshot::Read(fileName_);
  // A file that is there but cannot be read may well hold values.
  struct stat st {};
  if (!ini.Exists() && ::stat(FilePath().c_str(), &st) == 0) return false;
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser})
    if (!ini.KeyNames(StoredSection(ini, root, RegistryKeys::RunOnce)).empty()) return false;
  const std::string path = AutostartFolder() + "/" + EntryFileName(QString::fromLatin1(kRunOnceEntry));
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

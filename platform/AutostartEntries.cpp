#include "platform/AutostartEntries.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/ProfileFile.h"
#include "platform/RegistryEncoding.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/PercentCoding.h"
#include "platform/posix/SafeOpen.h"

namespace AutostartEntries {
namespace {

constexpr std::string_view kDesktopGroup = "Desktop Entry";
// Our own key in an autostart entry: the value's exact text, percent-encoded.
constexpr std::string_view kCommandKey = "X-VYR-Command";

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

}  // namespace

std::string EntryBytes(const QString& name, const std::string& value) {
  std::string out;
  out.append("[").append(kDesktopGroup).append("]\n");
  out.append("Type=Application\n");
  out.append("Name=").append(DesktopString(name.toStdString())).append("\n");
  out.append("Exec=").append(ExecFor(value)).append("\n");
  out.append("X-GNOME-Autostart-enabled=true\n");
  out.append(kCommandKey).append("=").append(RegistryEncoding::Encode(value, "\\\"'")).append("\n");
  return out;
}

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

std::string EntryFileName(const QString& name) {
  std::string encoded = RegistryEncoding::Encode(name.toStdString(), "/");
  if (!encoded.empty() && encoded.front() == '.') encoded.replace(0, 1, "%2E");
  return encoded + std::string(kSuffix);
}

std::vector<std::string> EntryFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string EntryPath(const std::string& folder, const QString& valueName) {
  const std::string wanted = EntryFileName(valueName);
  struct stat st {};
  if (::lstat((folder + "/" + wanted).c_str(), &st) != 0) {
    for (const std::string& name : EntryFiles(folder)) {
      const std::string_view stem = std::string_view(name).substr(0, name.size() - kSuffix.size());
      if (RegistryEncoding::SameName(QString::fromStdString(posix::PercentDecoded(stem)), valueName)) return folder + "/" + name;
    }
  }
  return folder + "/" + wanted;
}

void WriteEntry(const std::string& path, const QString& name, const std::string& value) {
  std::error_code ec;
  std::filesystem::create_directories(posix::ParentFolder(path), ec);
  if (ec) throw ProfileWriteError(path, "cannot create the folder " + posix::ParentFolder(path) + ": " + ec.message());
  // Saved through the profile editor for its atomic replace; the bytes go out as they are (LF
  // line ends, which desktop entry readers need).
  ProfileEditor::FromBytes(path, EntryBytes(name, value)).Save();
}

void RemoveEntry(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw ProfileWriteError(path, posix::ErrorText(errno));
}

std::optional<std::string> ReadEntry(const std::string& path) {
  std::string bytes;
  if (posix::ReadRegularFile(path.c_str(), bytes) != 0) return std::nullopt;
  return bytes;
}

}  // namespace AutostartEntries

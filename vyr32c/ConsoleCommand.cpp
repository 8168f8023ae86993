/*
 * Turns the console scanner's arguments into a ConsoleCommand or an error text, and supplies the
 * usage text. ParseCommandLine makes the first argument an absolute object path, then reads each
 * switch without regard to case and keeps the original text of every accepted one in switches. The
 * first bad switch ends parsing with only the error set. Numbers for /T: and /sched: go through
 * DecimalNumber, which takes plain digits only.
 */
#include "vyr32c/ConsoleCommand.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

namespace {

// A decimal number of at most 10 digits that fits 32 bits; nothing else.
std::optional<std::uint32_t> DecimalNumber(const QByteArray& text) {
  // Ten digits at most keeps the 64-bit sum far from overflow: 9999999999 fits, and the check
  // below rejects anything above 4294967295. Signs, spaces and empty text fail; leading zeros
  // pass, so "007" is 7.
  if (text.isEmpty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// "H:N" of the sched switch. Both become part of a socket path and a message, so only
// numbers are taken.
std::optional<NoticeTarget> ParseNoticeTarget(const QByteArray& text) {
  const QList<QByteArray> parts = text.split(':');
  // "1:2:3" and "1" fail here; "1:" fails below because its second number is empty.
  if (parts.size() != 2) return std::nullopt;
  const auto handle = DecimalNumber(parts[0]);
  const auto task = DecimalNumber(parts[1]);
  if (!handle || !task) return std::nullopt;
  return NoticeTarget{*handle, *task};
}

QByteArray Absolute(const QByteArray& path) {
  if (path.startsWith('/')) return path;
  std::vector<char> buffer(4096);
  // The buffer doubles while getcwd reports ERANGE, from 4096 to 8192 and so on, until the path
  // fits.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return path;  // the current folder is gone: keep what was given
    buffer.resize(buffer.size() * 2);
  }
  QByteArray folder(buffer.data());
  if (!folder.endsWith('/')) folder += '/';
  // The path is joined as given, without resolving . or ..: "a/../b" in /home/u gives
  // /home/u/a/../b, while "." alone gives the folder with its trailing slash.
  return path == "." ? folder : folder + path;
}

QString Shown(const QByteArray& argument) { return QString::fromLocal8Bit(argument); }

}  // namespace

QString UsageText() {
  return QStringLiteral(
      "usage: vyr32c OBJECT [/ALL|/EXE|/CLE] [/CU|/CD|/CC] [/AR] [/R] [/H0] "
      "[/T:N] [/NOCACHE] [/sched:HANDLE:TASK] [/log=FILE]\n"
      "  OBJECT  a file, a folder or a drive's mount point\n"
      "  /ALL all files, /EXE *.com, *.exe and executables, /CLE smart choice (the default)\n"
      "  /CU cure, /CD delete, /CC cure or else delete (none: report only)\n"
      "  /AR look into archives, /R walk subfolders, /H0 heuristic analyser off\n"
      "  /T:N examine files on N threads (the default: one per core)\n"
      "  /NOCACHE examine every file, also those found clean before and unchanged since\n"
      "  /log=FILE write the scan's log to FILE (replaced; the previous one kept as FILE.old)\n"
      "Exit status: 0 nothing found, 1 something found, 2 the scan could not be done.\n");
}

ParsedCommand ParseCommandLine(const QList<QByteArray>& arguments) {
  ParsedCommand parsed;
  if (arguments.isEmpty() || arguments.first().isEmpty()) {
    parsed.error = QStringLiteral("No object to scan was given.");
    return parsed;
  }
  ConsoleCommand command;
  command.object = Absolute(arguments.first());
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QByteArray& argument = arguments[i];
    // Only the comparison is upper-cased. Values are cut from the original argument, so a log file
    // name keeps its case.
    const QByteArray upper = argument.toUpper();
    // The later of two contradicting switches wins, as on any command line.
    if (upper == "/ALL") {
      command.files = FileChoice::All;
    } else if (upper == "/EXE") {
      command.files = FileChoice::Programs;
    } else if (upper == "/CLE") {
      command.files = FileChoice::Smart;
    } else if (upper == "/CU") {
      command.action = InfectedAction::CureAll;
    } else if (upper == "/CD") {
      command.action = InfectedAction::DeleteAll;
    } else if (upper == "/CC") {
      command.action = InfectedAction::CureOrDelete;
    } else if (upper == "/AR") {
      command.archives = true;
    } else if (upper == "/R") {
      command.subfolders = true;
    } else if (upper == "/H0") {
      command.heuristics = false;
    } else if (upper == "/NOCACHE") {
      command.cleanFileCache = false;
    } else if (upper.startsWith("/SCHED:")) {
      // 7 is the length of "/SCHED:"; the 3 and 5 below are the lengths of "/T:" and "/LOG=".
      const auto target = ParseNoticeTarget(argument.mid(7));
      if (!target) {
        parsed.error = QStringLiteral("The switch \"%1\" needs two decimal numbers: "
                                      "/sched:HANDLE:TASK.")
                           .arg(Shown(argument));
        return parsed;
      }
      command.notice = target;
    } else if (upper.startsWith("/T:")) {
      const auto threads = DecimalNumber(argument.mid(3));
      if (!threads || *threads < 1 || *threads > ConsoleCommand::kMaxThreads) {
        parsed.error = QStringLiteral("The switch \"%1\" needs a number of threads from 1 to %2: /T:N.")
                           .arg(Shown(argument))
                           .arg(ConsoleCommand::kMaxThreads);
        return parsed;
      }
      command.threads = static_cast<int>(*threads);
    } else if (upper.startsWith("/LOG=")) {
      // A later /log= replaces an earlier one.
      command.logPath = argument.mid(5);
      if (command.logPath.isEmpty()) {
        parsed.error = QStringLiteral("The switch \"/log=\" needs a file name.");
        return parsed;
      }
    } else {
      parsed.error = QStringLiteral("Unknown switch \"%1\".").arg(Shown(argument));
      return parsed;
    }
    // Only accepted switches reach this line, and they are kept in the order given.
    command.switches << argument;
  }
  parsed.command = std::move(command);
  return parsed;
}

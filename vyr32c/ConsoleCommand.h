#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// Which files of a folder go to the engine. A file named as the object is always scanned.
enum class FileChoice {
  Smart,     // "/CLE", also when no choice is given: program types, executables, program headers
  Programs,  // "/EXE": *.com and *.exe, and files marked executable
  All,       // "/ALL"
};

// What happens to an infected object.
enum class InfectedAction {
  ReportOnly,    // no action switch
  CureAll,       // "/CU"
  DeleteAll,     // "/CD"
  CureOrDelete,  // "/CC"
};

// Where the task report notice goes: the scheduler's handle and the task number.
struct NoticeTarget {
  std::uint32_t handle = 0;
  std::uint32_t task = 0;
};

// One run of the console scanner, as its command line asks for it.
struct ConsoleCommand {
  // A file, a folder or a mount point, made absolute against the current folder (links are
  // not resolved), so that the log names every object in full; bytes otherwise as given.
  QByteArray object;
  FileChoice files = FileChoice::Smart;
  InfectedAction action = InfectedAction::ReportOnly;
  bool archives = false;    // "/AR"
  bool subfolders = false;  // "/R"
  bool heuristics = true;   // "/H0" switches the heuristic analyser off
  std::optional<NoticeTarget> notice;  // "/sched:H:N"
  QByteArray logPath;                  // "/log=FILE"; empty without a log
  int threads = 0;                     // "/T:N"; 0: one per core
  bool cleanFileCache = true;          // "/NOCACHE" examines every file afresh
  static constexpr std::uint32_t kMaxThreads = 256;
  QList<QByteArray> switches;          // every switch as given, for the log's header
};

struct ParsedCommand {
  std::optional<ConsoleCommand> command;
  QString error;  // why the command line was refused, when it was
};

// `arguments` leaves out the program name. Each argument is whole: a path with blanks is one.
ParsedCommand ParseCommandLine(const QList<QByteArray>& arguments);

// The usage text shown with a refused command line.
QString UsageText();

/*
 * Turns a process table snapshot into rows for the process grid, working out each row's program
 * path, shown name, priority text and executable type. It also rechecks later whether a row's pid
 * still belongs to the same process.
 */
#include "scanner/window/ProcessList.h"

#include <QFile>

#include "platform/ExeType.h"

namespace scanner {

QString PriorityText(int basePriority) {
  switch (basePriority) {
    case 4: return QStringLiteral("[Idle]");
    case 8: return QStringLiteral("[Normal]");
    case 13: return QStringLiteral("[High]");
    case 24: return QStringLiteral("[RealTime]");
    default: return {};
  }
}

namespace {
constexpr qsizetype kCommandNameLimit = 15;

// With no slash, lastIndexOf gives -1 and the whole path is returned.
QByteArray FileNameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }
}  // namespace

QByteArray ProgramPathOf(const ProcessInfo& process) {
  if (!process.exePath.isEmpty()) return process.exePath;
  if (process.commandWord.startsWith('/')) return process.commandWord;
  return {};
}

QString ProgramNameOf(const ProcessInfo& process) {
  if (!process.exePath.isEmpty()) return QFile::decodeName(FileNameOf(process.exePath));
  const QByteArray word = FileNameOf(process.commandWord);
  const QByteArray& command = process.commandName;
  const bool agrees = word == command ||
                      (command.size() == kCommandNameLimit && word.startsWith(command));
  return QFile::decodeName(command.isEmpty() || agrees ? word : command);
}

QList<ProcessRow> BuildProcessRows(const ProcessTable& table) {
  QList<ProcessRow> rows;
  const auto snapshot = table.Snapshot();
  if (!snapshot) return rows;
  for (const ProcessInfo& p : *snapshot) {
    ProcessRow row;
    row.pid = p.pid;
    row.path = p.exePath;
    row.programPath = ProgramPathOf(p);
    row.startTime = p.startTime;
    row.name = ProgramNameOf(p);
    row.threads = QString::number(p.threads);
    row.priority = PriorityText(p.basePriority);
    row.type = ExeTypeText(ReadExeType(row.programPath));
    rows.append(row);
  }
  return rows;
}

bool StillSameProcess(const ProcessTable& table, const ProcessRow& row) {
  const auto snapshot = table.Snapshot();
  if (!snapshot) return false;
  for (const ProcessInfo& p : *snapshot)
    if (p.pid == row.pid) return p.exePath == row.path && p.startTime == row.startTime;
  return false;
}

}  // namespace scanner

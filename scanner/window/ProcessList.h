#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "platform/ProcessTable.h"

namespace scanner {

// One row of the process grid and what the commands need of its process.
struct ProcessRow {
  qint64 pid = 0;
  QByteArray path;         // the exe link, which with the start time names the process
  QByteArray programPath;  // the program file shown: the exe link, or the command line's program
  quint64 startTime = 0;
  QString name;
  QString threads;
  QString priority;
  QString type;
};

// The "[Idle]", "[Normal]", "[High]", "[RealTime]" texts of the base priorities; empty for others.
QString PriorityText(int basePriority);

// The program of a process: its exe link when readable, else the first word of its command
// line when that is a path. Empty when neither is known.
QByteArray ProgramPathOf(const ProcessInfo& process);
// The program file name without folder. Without a readable exe link: the command line's word
// when it agrees with the kernel's command name (which the kernel cuts to 15 bytes), else that
// command name.
QString ProgramNameOf(const ProcessInfo& process);

// The rows of the process grid from a snapshot, in its order; nothing when none can be taken.
QList<ProcessRow> BuildProcessRows(const ProcessTable& table);

// True when `pid` still names the process of `row`: same program path and start time. A
// process that ended may have left its id to another one by now.
bool StillSameProcess(const ProcessTable& table, const ProcessRow& row);

}  // namespace scanner

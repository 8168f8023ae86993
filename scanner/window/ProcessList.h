#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "platform/ProcessTable.h"

// One row of the process grid and what the commands need of its process.
struct ProcessRow {
  qint64 pid = 0;
  QByteArray path;
  quint64 startTime = 0;
  QString name;
  QString threads;
  QString priority;
  QString type;
};

// The "[Idle]", "[Normal]", "[High]", "[RealTime]" texts of the base priorities; empty for others.
QString PriorityText(int basePriority);

// The rows of the process grid from a snapshot, in its order; nothing when none can be taken.
QList<ProcessRow> BuildProcessRows(const ProcessTable& table);

// True when `pid` still names the process of `row`: same program path and start time. A
// process that ended may have left its id to another one by now.
bool StillSameProcess(const ProcessTable& table, const ProcessRow& row);

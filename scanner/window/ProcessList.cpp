#include "scanner/window/ProcessList.h"

#include <QFile>

#include "platform/ExeType.h"

QString PriorityText(int basePriority) {
  switch (basePriority) {
    case 4: return QStringLiteral("[Idle]");
    case 8: return QStringLiteral("[Normal]");
    case 13: return QStringLiteral("[High]");
    case 24: return QStringLiteral("[RealTime]");
    default: return {};
  }
}

QList<ProcessRow> BuildProcessRows(const ProcessTable& table) {
  QList<ProcessRow> rows;
  const auto snapshot = table.Snapshot();
  if (!snapshot) return rows;
  for (const ProcessInfo& p : *snapshot) {
    ProcessRow row;
    row.pid = p.pid;
    row.path = p.exePath;
    row.startTime = p.startTime;
    row.name = QFile::decodeName(p.exePath.mid(p.exePath.lastIndexOf('/') + 1));
    row.threads = QString::number(p.threads);
    row.priority = PriorityText(p.basePriority);
    row.type = ExeTypeText(ReadExeType(p.exePath));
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

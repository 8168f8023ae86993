#pragma once

#include <QByteArray>

#include "scanner/scan/ScanState.h"

// Where the console scan's results go: the log and, on a terminal, the screen.
class ConsoleReport {
 public:
  virtual ~ConsoleReport() = default;
  // One object with something to say: its path (or the engine's name for it), what was found
  // and what was done. All bytes: paths are never converted.
  virtual void Finding(const QByteArray& object, const QByteArray& status,
                       const QByteArray& action) = 0;
  // For every entry and while the engine works; the receiver decides how often to show it.
  virtual void Progress(const ScanCounters& counters, const QByteArray& currentPath) = 0;
};

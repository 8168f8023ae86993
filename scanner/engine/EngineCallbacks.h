#pragma once

#include <QByteArray>

// What the program does when the engine calls back into it during ToolsScan.
class EngineHost {
 public:
  virtual ~EngineHost() = default;
  virtual void ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                                bool isSuspicious, bool isInfected) = 0;
  virtual void ExternalProcessMessages() = 0;
};

// The C functions the program exports can reach only a process-wide receiver; it is set by
// the object that owns the scan and cleared when that object goes. A thread that scans through
// an engine worker sets a receiver of its own, which its calls reach instead.
namespace EngineCallbacks {
void SetHost(EngineHost* host);
void SetThreadHost(EngineHost* host);
// The calling thread's receiver, otherwise the process-wide one.
EngineHost* Host();
}  // namespace EngineCallbacks

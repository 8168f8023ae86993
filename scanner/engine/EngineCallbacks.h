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
// the object that owns the scan and cleared when that object goes.
namespace EngineCallbacks {
void SetHost(EngineHost* host);
EngineHost* Host();
}  // namespace EngineCallbacks

#include "scheduler/core/Autostart.h"

#include "platform/Registry.h"

namespace {
const QString kValueName = QStringLiteral("Scheduler");
}

void SyncAutostart(Registry& registry, bool startWithSession, const QByteArray& programPath) {
  if (!startWithSession) {
    registry.DeleteValue(RegistryRoot::LocalMachine, RegistryKeys::Run, kValueName);
    return;
  }
  const QByteArray current =
      registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, kValueName).value_or(QByteArray());
  if (current.toUpper() != programPath.toUpper())
    registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, kValueName, programPath);
}

/*
 * Keeps the "Scheduler" value of the local machine's Run key in step with the start-with-session
 * setting and the program's path. SyncAutostart either deletes the value or rewrites it, and it
 * rewrites only when the stored path differs.
 */
#include "scheduler/core/Autostart.h"

#include "platform/Registry.h"

namespace {
const QString kValueName = QStringLiteral("Scheduler");
}

void SyncAutostart(Registry& registry, bool startWithSession, const QByteArray& programPath) {
  if (!startWithSession) {
    DeleteAutostart(registry);
    return;
  }
  // A missing value reads as an empty array, so it never equals a non-empty path and gets written.
  const QByteArray current =
      registry.ReadString(RegistryRoot::LocalMachine, RegistryKeys::Run, kValueName).value_or(QByteArray());
  // Both sides are upper-cased, so "/Opt/Sched" and "/opt/SCHED" count as the same path and
  // nothing is written.
  if (current.toUpper() != programPath.toUpper()) WriteAutostart(registry, programPath);
}

void WriteAutostart(Registry& registry, const QByteArray& programPath) {
  registry.WriteString(RegistryRoot::LocalMachine, RegistryKeys::Run, kValueName, programPath);
}

void DeleteAutostart(Registry& registry) {
  registry.DeleteValue(RegistryRoot::LocalMachine, RegistryKeys::Run, kValueName);
}

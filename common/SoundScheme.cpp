/*
 * Holds the eleven sound events with their key names and flag sets, and builds each event's
 * registry key from its name. LoadSoundScheme walks this table in order and reads each key's
 * default value through the Registry into a SoundScheme. SoundEventInfoOf and SoundScheme both
 * index by the enum's value, which the static check ties to the table's row order.
 */
#include "common/SoundScheme.h"

#include <exception>
#include <optional>
#include <utility>

#include "platform/Registry.h"

namespace {

// Keep the rows in enum order: the static_assert below stops the build if an event is added or
// moved out of place.
constexpr std::array<SoundEventInfo, kSoundEventCount> kEvents = {{
    {SoundEvent::Init, "Init", SoundFlagSet::A},
    {SoundEvent::Exit, "Exit", SoundFlagSet::B},
    {SoundEvent::Start, "Start", SoundFlagSet::A},
    {SoundEvent::Stop, "Stop", SoundFlagSet::A},
    {SoundEvent::Infected, "Infected", SoundFlagSet::B},
    {SoundEvent::Suspicious, "Suspicious", SoundFlagSet::B},
    {SoundEvent::Error, "Error", SoundFlagSet::B},
    {SoundEvent::KillProcess, "KillProcess", SoundFlagSet::A},
    {SoundEvent::Dialog, "Dialog", SoundFlagSet::B},
    {SoundEvent::Cured, "Cured", SoundFlagSet::B},
    {SoundEvent::Deleted, "Deleted", SoundFlagSet::B},
}};

// The table is indexed by the enum's value.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kEvents.size(); ++i)
    if (static_cast<std::size_t>(kEvents[i].event) != i) return false;
  return true;
}
static_assert(InEnumOrder());

}  // namespace

const std::array<SoundEventInfo, kSoundEventCount>& SoundEvents() { return kEvents; }

const SoundEventInfo& SoundEventInfoOf(SoundEvent event) {
  // Only valid for the eleven enumerators, because the enum's value is used as the index without a
  // check.
  return kEvents[static_cast<std::size_t>(event)];
}

QString SoundEventKey(SoundEvent event) {
  // The name is appended right after VYR32 with no separator, so Infected gives
  // \AppEvents\Schemes\Apps\VYR32\VYR32Infected\.current.
  return QStringLiteral("\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32") +
         QLatin1String(SoundEventInfoOf(event).name) + QStringLiteral("\\.current");
}

SoundScheme LoadSoundScheme(const Registry& registry) {
  SoundScheme scheme;
  for (const SoundEventInfo& info : kEvents) {
    try {
      // The empty QString asks for the key's default (unnamed) value. An empty optional leaves the
      // path empty, as a fresh SoundScheme has it.
      if (std::optional<QByteArray> path =
              registry.ReadString(RegistryRoot::CurrentUser, SoundEventKey(info.event), QString()))
        scheme.SetPath(info.event, std::move(*path));
    } catch (const std::exception&) {
      // A key that cannot be read leaves the event without a file.
    }
  }
  return scheme;
}

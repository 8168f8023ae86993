#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <utility>

#include "common/SoundEvent.h"

class Registry;

// How an event's file is played.
//   A: SND_FILENAME | SND_NODEFAULT | SND_ASYNC. Cuts off a sound of ours still playing, then
//      plays the file; nothing plays when the file cannot be found.
//   B: SND_FILENAME | SND_NOSTOP | SND_ASYNC. Starts nothing while a sound of ours plays;
//      the desktop's default event sound plays when the file cannot be found.
enum class SoundFlagSet { A, B };

struct SoundEventInfo {
  SoundEvent event;
  const char* name;  // "Init", "KillProcess", ...
  SoundFlagSet flags;
};

inline constexpr std::size_t kSoundEventCount = 11;

// The eleven events in their designed order, which is also the order of the enum.
const std::array<SoundEventInfo, kSoundEventCount>& SoundEvents();

const SoundEventInfo& SoundEventInfoOf(SoundEvent event);

// The event's key under the current user, e.g. "\AppEvents\Schemes\Apps\VYR32\VYR32Init\.current";
// its default (unnamed) value is the sound file's path.
QString SoundEventKey(SoundEvent event);

// The sound file path of each event; empty when the user's scheme has none.
class SoundScheme {
 public:
  const QByteArray& Path(SoundEvent event) const { return paths_[Index(event)]; }
  void SetPath(SoundEvent event, QByteArray path) { paths_[Index(event)] = std::move(path); }

 private:
  static std::size_t Index(SoundEvent event) { return static_cast<std::size_t>(event); }
  std::array<QByteArray, kSoundEventCount> paths_;
};

// Reads each event's key under RegistryRoot::CurrentUser, in the designed order. A key that is
// missing, has no default value or cannot be read gives an empty path.
//
// On Windows the keys are created when missing. An empty key in our ini registry is the same as
// no key to every reader (no value, no value names), so nothing is written: loading stays a pure
// read and cannot fail on a configuration folder that cannot be written.
SoundScheme LoadSoundScheme(const Registry& registry);

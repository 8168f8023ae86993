#pragma once

// The named sound events of the user's sound scheme, in their designed order.
enum class SoundEvent {
  Init,
  Exit,
  Start,
  Stop,
  Infected,
  Suspicious,
  Error,
  KillProcess,
  Dialog,
  Cured,
  Deleted,
};

// Plays sound events; the scheme lookup and the player sit behind this port.
class SoundEventPlayer {
 public:
  virtual ~SoundEventPlayer() = default;
  virtual void PlaySoundEvent(SoundEvent event) = 0;
};

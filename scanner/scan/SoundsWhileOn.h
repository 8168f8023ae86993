#pragma once

#include "common/SoundEvent.h"
#include "scanner/scan/ScanOptions.h"

// The sound events of the scanner: played only while the options have sounds on, and only
// where there is a player.
class SoundsWhileOn : public SoundEventPlayer {
 public:
  SoundsWhileOn(const ScanOptions& options, SoundEventPlayer* player)
      : options_(options), player_(player) {}

  void PlaySoundEvent(SoundEvent event) override {
    if (options_.SoundEffects && player_) player_->PlaySoundEvent(event);
  }

 private:
  const ScanOptions& options_;
  SoundEventPlayer* player_;
};

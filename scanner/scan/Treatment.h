#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "common/SoundEvent.h"
#include "scanner/scan/InfectionPrompt.h"
#include "scanner/scan/ScanOptions.h"

// Decides what to do with an infected object: 0 leave, 1 cure, 2 delete, by the
// "Infected files" policy, asking the user when the policy says so.
class Treatment {
 public:
  Treatment(ScanOptions& options, InfectionPrompt& prompt, SoundEventPlayer& sounds)
      : options_(options), prompt_(prompt), sounds_(sounds) {}

  int TreatmentDecision(const QByteArray& object, const QString& virusName, std::uint8_t cureCode);

 private:
  ScanOptions& options_;
  InfectionPrompt& prompt_;
  SoundEventPlayer& sounds_;
};

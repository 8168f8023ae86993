#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The question about one infected object: the infection dialog, or a test's script.
class InfectionPrompt {
 public:
  virtual ~InfectionPrompt() = default;
  // Returns 0 skip, 1 cure, 2 delete. The "all" answers also change `infectedAction` for the
  // rest of the scan. Cure is not offered for `cureCode` 2.
  virtual int AskInfection(const QByteArray& object, const QString& virusName,
                           std::uint8_t cureCode, std::int32_t& infectedAction) = 0;
};

/*
 * Turns the infected-files policy and the engine's cure code into 0 leave, 1 cure or 2 delete,
 * asking the user first when the policy is the dialog.
 */
#include "scanner/scan/Treatment.h"

int Treatment::TreatmentDecision(const QByteArray& object, const QString& virusName,
                                 std::uint8_t cureCode) {
  int result = 0;
  if (options_.InfectedAction == InfectedActions::DisinfectDialog) {
    sounds_.PlaySoundEvent(SoundEvent::Dialog);
    result = prompt_.AskInfection(object, virusName, cureCode, options_.InfectedAction);
  }
  // An "all" answer in the dialog has changed the policy for what follows.
  switch (options_.InfectedAction) {
    // Only cure code 1 cures: a code of 2 under DisinfectAll gives 0, leave.
    case InfectedActions::DisinfectAll: result = cureCode == 1 ? 1 : 0; break;
    case InfectedActions::DeleteAll: result = 2; break;
    // The engine's code is returned unchanged.
    case InfectedActions::DisinfectOrDelete: result = cureCode; break;
    default: break;
  }
  return result;
}

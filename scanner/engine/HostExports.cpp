// The two functions the engine finds in the program. This file is linked straight into each
// program that loads the engine, which exports exactly these two symbols.
#include "morvex/morvex.h"
#include "scanner/engine/EngineCallbacks.h"

extern "C" __attribute__((visibility("default"))) void ExternalIndicate(MvString ObjectName,
                                                                        MvString Message,
                                                                        uint8_t IsSuspicious,
                                                                        uint8_t IsInfected) {
  EngineHost* host = EngineCallbacks::Host();
  if (!host) return;
  // Copies: the texts belong to the engine and may go when this call returns.
  const QByteArray object = ObjectName.data && ObjectName.length > 0
                                ? QByteArray(ObjectName.data, ObjectName.length)
                                : QByteArray();
  const QByteArray message = Message.data && Message.length > 0
                                 ? QByteArray(Message.data, Message.length)
                                 : QByteArray();
  // Nothing may unwind through the engine's frames.
  try {
    host->ExternalIndicate(object, message, IsSuspicious != 0, IsInfected != 0);
  } catch (...) {
  }
}

extern "C" __attribute__((visibility("default"))) void ExternalProcessMessages(void) {
  EngineHost* host = EngineCallbacks::Host();
  if (!host) return;
  try {
    host->ExternalProcessMessages();
  } catch (...) {
  }
}

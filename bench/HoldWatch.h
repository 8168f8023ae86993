#pragma once

// Measures how long the engine keeps its caller without letting messages be processed: the
// longest stretch between the start of a call, each ExternalProcessMessages and the return.
namespace vyrbench {
void StartHoldWatch();
// The longest stretch, in milliseconds, since StartHoldWatch, the return included.
double EndHoldWatch();
}  // namespace vyrbench

#pragma once

#include <atomic>

#include "morvex/morvex.h"

// SIGINT and SIGTERM stop the scan: the handler sets the stop flag and calls the engine's
// StopScan, and nothing else (both are safe in a signal handler). A second signal ends the
// program at once.
namespace StopSignal {

// Installs the handlers; `engineStop` may be null.
void Install(StopScanFn engineStop);
// Set once a stop signal has come.
const std::atomic<bool>& Flag();

}  // namespace StopSignal

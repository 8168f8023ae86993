// The two functions a host program exports for the engine. The benchmark has no window to keep
// alive and no findings list; the message pump only measures how long the engine holds on
// between its calls, which is how long a scanner window would stay frozen.
#include <algorithm>
#include <chrono>

#include "HoldWatch.h"
#include "morvex/morvex.h"

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point g_last;
double g_longestMs = 0;

void Mark() {
  const Clock::time_point now = Clock::now();
  g_longestMs =
      std::max(g_longestMs, std::chrono::duration<double, std::milli>(now - g_last).count());
  g_last = now;
}
}  // namespace

void vyrbench::StartHoldWatch() {
  g_last = Clock::now();
  g_longestMs = 0;
}

double vyrbench::EndHoldWatch() {
  Mark();
  return g_longestMs;
}

extern "C" {

__attribute__((visibility("default"))) void ExternalIndicate(MvString, MvString, uint8_t, uint8_t) {}

__attribute__((visibility("default"))) void ExternalProcessMessages(void) { Mark(); }

}

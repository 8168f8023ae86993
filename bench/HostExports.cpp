// The two functions a host program exports for the engine. The benchmark has no window to keep
// alive and no findings list, so both do nothing; they exist so that the engine takes the same
// paths it takes under the scanner.
#include "morvex/morvex.h"

extern "C" {

__attribute__((visibility("default"))) void ExternalIndicate(MvString, MvString, uint8_t, uint8_t) {}

__attribute__((visibility("default"))) void ExternalProcessMessages(void) {}

}

/*
 * Calls yr_finalize only after yr_initialize succeeded, keeping libyara's count balanced.
 */
#include "morvex/YaraLibrary.h"

#include <yara.h>

namespace morvex {

YaraLibrary::YaraLibrary() : ready_(yr_initialize() == ERROR_SUCCESS) {}

YaraLibrary::~YaraLibrary() {
  if (ready_) yr_finalize();
}

}  // namespace morvex

#pragma once

#include "common/LanguageId.h"

// The scheduler's few program-wide values, owned by the program and read by the runner.
struct SchedulerState {
  bool soundOn = true;
  LanguageId language = Languages::English;
};

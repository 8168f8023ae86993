#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VYR_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYR_LEAK_CHECK 1
#endif
#endif

#ifdef VYR_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Runs the leak sanitizer's check now instead of at exit (once per process: the check at exit is
// then skipped). Nothing in a build without the address sanitizer.
inline void CheckLeaksNow() {
#ifdef VYR_LEAK_CHECK
  __lsan_do_leak_check();
#endif
}

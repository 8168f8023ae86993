/*
 * Loads libclamav at run time with dlopen and resolves each needed function with dlsym into one
 * static ClamLibrary. call_once makes the loading happen a single time, even across threads; every
 * call then returns that first result.
 */
#include "morvex/clamav/ClamLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace morvex {
namespace {

// The void* from dlsym is cast to the exact function pointer type of the field being filled.
template <typename Fn>
bool Find(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  return fn != nullptr;
}

}  // namespace

const ClamLibrary* ClamLibrary::Open() {
  static std::once_flag once;
  static ClamLibrary library;
  static bool opened = false;
  std::call_once(once, [] {
    // Never closed: libclamav's state lives as long as the process, also after this engine is
    // unloaded.
    void* handle = dlopen(MORVEX_CLAMAV_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) return;
    ClamLibrary& l = library;
    // The && chain stops at the first missing symbol, leaving the later fields null and opened
    // false.
    opened = Find(handle, "cl_init", l.init) &&
             Find(handle, "cl_set_clcb_msg", l.setMessageCallback) &&
             Find(handle, "cl_strerror", l.errorText) &&
             Find(handle, "cl_engine_new", l.engineNew) &&
             Find(handle, "cl_engine_free", l.engineFree) &&
             Find(handle, "cl_engine_set_num", l.engineSetNumber) &&
             Find(handle, "cl_engine_set_str", l.engineSetText) &&
             Find(handle, "cl_engine_set_clcb_file_inspection", l.engineSetInspection) &&
             Find(handle, "cl_engine_compile", l.engineCompile) &&
             Find(handle, "cl_load", l.load) &&
             Find(handle, "cl_fmap_open_memory", l.mapMemory) &&
             Find(handle, "cl_fmap_close", l.mapClose) &&
             Find(handle, "cl_scanmap_callback", l.scanMap) &&
             Find(handle, "cl_retver", l.version);
  });
  // A failed open is never retried: every later call returns null.
  return opened ? &library : nullptr;
}

}  // namespace morvex

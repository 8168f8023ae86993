#pragma once

#include <clamav.h>

namespace morvex {

// The functions of libclamav that the engine calls. The library is opened when the first ClamAV
// database is to be loaded, and stays loaded for the life of the process (its process-wide state
// is made once and never taken down): an engine without ClamAV databases never even maps it.
struct ClamLibrary {
  decltype(&::cl_init) init = nullptr;
  decltype(&::cl_set_clcb_msg) setMessageCallback = nullptr;
  decltype(&::cl_strerror) errorText = nullptr;
  decltype(&::cl_engine_new) engineNew = nullptr;
  decltype(&::cl_engine_free) engineFree = nullptr;
  decltype(&::cl_engine_set_num) engineSetNumber = nullptr;
  decltype(&::cl_engine_set_str) engineSetText = nullptr;
  decltype(&::cl_engine_set_clcb_file_inspection) engineSetInspection = nullptr;
  decltype(&::cl_engine_compile) engineCompile = nullptr;
  decltype(&::cl_load) load = nullptr;
  decltype(&::cl_fmap_open_memory) mapMemory = nullptr;
  decltype(&::cl_fmap_close) mapClose = nullptr;
  decltype(&::cl_scanmap_callback) scanMap = nullptr;
  decltype(&::cl_retver) version = nullptr;

  // Opens it once per process; null when it cannot be opened or lacks one of the functions.
  static const ClamLibrary* Open();
};

}  // namespace morvex

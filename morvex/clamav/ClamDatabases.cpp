#include "morvex/clamav/ClamDatabases.h"

#include <clamav.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "morvex/clamav/ClamMessages.h"
#include "morvex/clamav/ClamScan.h"
#include "morvex/clamav/ClamTempFolder.h"

namespace morvex {
namespace {

uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }

bool SetLimits(cl_engine* engine, const ArchiveLimits& limits, const std::string& tempFolder) {
  const uint64_t seconds = static_cast<uint64_t>(limits.maxTime.count());
  return cl_engine_set_num(engine, CL_ENGINE_MAX_SCANSIZE, static_cast<long long>(limits.maxUnpackedBytes)) == CL_SUCCESS &&
         cl_engine_set_num(engine, CL_ENGINE_MAX_FILESIZE, static_cast<long long>(limits.maxUnpackedBytes)) == CL_SUCCESS &&
         cl_engine_set_num(engine, CL_ENGINE_MAX_RECURSION,
                           ClamDatabases::RecursionFor(limits.maxDepth)) == CL_SUCCESS &&
         cl_engine_set_num(engine, CL_ENGINE_MAX_FILES, Clamp32(limits.maxMembers)) == CL_SUCCESS &&
         cl_engine_set_num(engine, CL_ENGINE_MAX_SCANTIME, Clamp32(seconds * 1000)) == CL_SUCCESS &&
         cl_engine_set_str(engine, CL_ENGINE_TMPDIR, tempFolder.c_str()) == CL_SUCCESS &&
         cl_engine_set_num(engine, CL_ENGINE_KEEPTMP, 0) == CL_SUCCESS &&
         // libclamav's cache of clean objects would skip an object it saw before, and with it
         // the file inspection callback, so that the YARA bases would not see inside it again.
         cl_engine_set_num(engine, CL_ENGINE_DISABLE_CACHE, 1) == CL_SUCCESS;
}

}  // namespace

ClamDatabases::ClamDatabases() = default;

ClamDatabases::~ClamDatabases() { Free(); }

void ClamDatabases::Free() {
  if (engine_) cl_engine_free(engine_);
  engine_ = nullptr;
}

std::shared_ptr<const ClamDatabases> ClamDatabases::Load(const std::vector<ClamDatabaseFile>& files,
                                                         const ArchiveLimits& limits) {
  if (files.empty()) return nullptr;
  std::shared_ptr<ClamDatabases> loaded(new ClamDatabases());
  if (!ClamMessages::Initialise()) {
    loaded->problems_.push_back({"libclamav", 0, "could not be initialised"});
    return loaded;
  }
  loaded->temp_ = ClamTempFolder::Make();
  if (!loaded->temp_) {
    loaded->problems_.push_back({"libclamav", 0, "no private folder for its temporary files"});
    return loaded;
  }
  // A file that fails may have left some of its signatures in the engine: the good files are
  // loaded again into a new one. Each round names at least one more file, so this ends.
  std::vector<bool> failed(files.size(), false);
  while (!loaded->LoadFiles(files, failed, limits)) {
    loaded->Free();
    if (std::all_of(failed.begin(), failed.end(), [](bool f) { return f; })) return loaded;
  }
  return loaded;
}

bool ClamDatabases::LoadFiles(const std::vector<ClamDatabaseFile>& files, std::vector<bool>& failed,
                              const ArchiveLimits& limits) {
  engine_ = cl_engine_new();
  if (!engine_ || !SetLimits(engine_, limits, temp_->path())) {
    problems_.push_back({"libclamav", 0, "could not make an engine"});
    std::fill(failed.begin(), failed.end(), true);
    return false;
  }
  ClamScan::Prepare(engine_);
  signatures_ = 0;
  filesLoaded_ = 0;
  bool allLoaded = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (failed[i]) continue;
    ClamMessages::Collect collect;
    unsigned int signatures = 0;
    // The standard options: phishing signatures, and bytecode only when it comes signed.
    const cl_error_t rc = cl_load(files[i].path.c_str(), engine_, &signatures,
                                  CL_DB_STDOPT | CL_DB_YARA_EXCLUDE);
    if (rc != CL_SUCCESS) {
      failed[i] = true;
      allLoaded = false;
      problems_.push_back({files[i].shownAs, 0, collect.ErrorOr(cl_strerror(rc))});
      continue;
    }
    signatures_ += signatures;
    ++filesLoaded_;
  }
  if (!allLoaded) return false;
  ClamMessages::Collect collect;
  const cl_error_t rc = cl_engine_compile(engine_);
  if (rc != CL_SUCCESS) {
    problems_.push_back({"libclamav", 0, "could not prepare the databases: " + collect.ErrorOr(cl_strerror(rc))});
    Free();
    signatures_ = 0;
    filesLoaded_ = 0;
  }
  return true;
}

}  // namespace morvex

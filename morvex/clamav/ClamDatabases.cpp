#include "morvex/clamav/ClamDatabases.h"

#include <algorithm>
#include <climits>

#include "morvex/clamav/ClamLibrary.h"
#include "morvex/clamav/ClamMessages.h"
#include "morvex/clamav/ClamScan.h"
#include "morvex/clamav/ClamTempFolder.h"

namespace morvex {
namespace {

uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }

bool SetLimits(const ClamLibrary& clam, cl_engine* engine, const ArchiveLimits& limits,
               const std::string& tempFolder) {
  const uint64_t seconds = static_cast<uint64_t>(limits.maxTime.count());
  const long long bytes = static_cast<long long>(std::min<uint64_t>(limits.maxUnpackedBytes, INT64_MAX));
  auto set = [&](cl_engine_field field, long long value) {
    return clam.engineSetNumber(engine, field, value) == CL_SUCCESS;
  };
  return set(CL_ENGINE_MAX_SCANSIZE, bytes) && set(CL_ENGINE_MAX_FILESIZE, bytes) &&
         set(CL_ENGINE_MAX_RECURSION, ClamDatabases::RecursionFor(limits.maxDepth)) &&
         set(CL_ENGINE_MAX_FILES, Clamp32(limits.maxMembers)) &&
         set(CL_ENGINE_MAX_SCANTIME, Clamp32(seconds * 1000)) &&
         clam.engineSetText(engine, CL_ENGINE_TMPDIR, tempFolder.c_str()) == CL_SUCCESS &&
         set(CL_ENGINE_KEEPTMP, 0) &&
         // libclamav's cache of clean objects would skip an object it saw before, and with it
         // the file inspection callback, so that the YARA bases would not see inside it again.
         set(CL_ENGINE_DISABLE_CACHE, 1);
}

}  // namespace

ClamDatabases::ClamDatabases() = default;

ClamDatabases::~ClamDatabases() { Free(); }

void ClamDatabases::Free() {
  if (engine_) library_->engineFree(engine_);
  engine_ = nullptr;
}

std::shared_ptr<const ClamDatabases> ClamDatabases::Load(const std::vector<ClamDatabaseFile>& files,
                                                         const ArchiveLimits& limits) {
  if (files.empty()) return nullptr;
  std::shared_ptr<ClamDatabases> loaded(new ClamDatabases());
  // Named for what it is, and never handed to libclamav (which would load a folder whole).
  std::vector<bool> failed(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].refused.empty()) continue;
    failed[i] = true;
    loaded->problems_.push_back({files[i].shownAs, 0, files[i].refused});
  }
  if (std::all_of(failed.begin(), failed.end(), [](bool f) { return f; })) return loaded;
  loaded->library_ = ClamMessages::Initialise();
  if (!loaded->library_) {
    loaded->problems_.push_back({"libclamav", 0, "could not be loaded or initialised"});
    return loaded;
  }
  loaded->temp_ = ClamTempFolder::Make();
  if (!loaded->temp_) {
    loaded->problems_.push_back({"libclamav", 0, "no private folder for its temporary files"});
    return loaded;
  }
  // A file that fails may have left some of its signatures in the engine: the good files are
  // loaded again into a new one. Each round names at least one more file, so this ends.
  while (!loaded->LoadFiles(files, failed, limits)) {
    loaded->Free();
    if (std::all_of(failed.begin(), failed.end(), [](bool f) { return f; })) return loaded;
  }
  return loaded;
}

bool ClamDatabases::LoadFiles(const std::vector<ClamDatabaseFile>& files, std::vector<bool>& failed,
                              const ArchiveLimits& limits) {
  const ClamLibrary& clam = *library_;
  engine_ = clam.engineNew();
  if (!engine_ || !SetLimits(clam, engine_, limits, temp_->path())) {
    problems_.push_back({"libclamav", 0, "could not make an engine"});
    std::fill(failed.begin(), failed.end(), true);
    return false;
  }
  ClamScan::Prepare(clam, engine_);
  signatures_ = 0;
  filesLoaded_ = 0;
  bool allLoaded = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (failed[i]) continue;
    ClamMessages::Collect collect;
    unsigned int signatures = 0;
    // The standard options: phishing signatures, and bytecode only when it comes signed.
    const cl_error_t rc = clam.load(files[i].path.c_str(), engine_, &signatures,
                                    CL_DB_STDOPT | CL_DB_YARA_EXCLUDE);
    if (rc != CL_SUCCESS) {
      failed[i] = true;
      allLoaded = false;
      problems_.push_back({files[i].shownAs, 0, collect.ErrorOr(clam.errorText(rc))});
      continue;
    }
    signatures_ += signatures;
    ++filesLoaded_;
  }
  if (!allLoaded) return false;
  ClamMessages::Collect collect;
  const cl_error_t rc = clam.engineCompile(engine_);
  if (rc != CL_SUCCESS) {
    problems_.push_back({"libclamav", 0, "could not prepare the databases: " + collect.ErrorOr(clam.errorText(rc))});
    Free();
    signatures_ = 0;
    filesLoaded_ = 0;
  }
  return true;
}

}  // namespace morvex

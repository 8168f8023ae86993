#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morvex/archive/ArchiveLimits.h"
#include "morvex/bases/BaseProblem.h"
#include "morvex/clamav/ClamFolders.h"

struct cl_engine;

namespace morvex {

class ClamTempFolder;
struct ClamLibrary;

// The ClamAV signature databases, loaded into one libclamav engine. After loading it is only
// read: every scan of every thread shares it (libclamav scans with one engine at once).
class ClamDatabases {
 public:
  // Loads the files; a file that does not load is named in problems() with libclamav's message,
  // and the others load all the same. A refused file is only named, with its reason. Null when
  // there is no file; when none is to be loaded, libclamav is not initialised at all. The
  // engine's limits become libclamav's.
  static std::shared_ptr<const ClamDatabases> Load(const std::vector<ClamDatabaseFile>& files,
                                                   const ArchiveLimits& limits);
  ~ClamDatabases();
  ClamDatabases(const ClamDatabases&) = delete;
  ClamDatabases& operator=(const ClamDatabases&) = delete;

  // Null when no database could be used.
  const cl_engine* engine() const { return engine_; }
  // Set whenever engine() is.
  const ClamLibrary& library() const { return *library_; }
  uint32_t signatures() const { return signatures_; }
  int32_t filesLoaded() const { return filesLoaded_; }
  const std::vector<BaseProblem>& problems() const { return problems_; }

  // libclamav's recursion counts every layer (a decoded mail part, an unpacked program), where
  // the engine's depth counts archives only.
  static uint32_t RecursionFor(uint32_t archiveDepth) { return 2 * archiveDepth + 1; }

 private:
  ClamDatabases();
  // One attempt over the files still thought good; false when one of them failed (it is then
  // marked and named).
  bool LoadFiles(const std::vector<ClamDatabaseFile>& files, std::vector<bool>& failed,
                 const ArchiveLimits& limits);
  void Free();

  const ClamLibrary* library_ = nullptr;
  cl_engine* engine_ = nullptr;
  std::unique_ptr<ClamTempFolder> temp_;
  uint32_t signatures_ = 0;
  int32_t filesLoaded_ = 0;
  std::vector<BaseProblem> problems_;
};

}  // namespace morvex

#pragma once

#include <string>
#include <vector>

#include "morvex/bases/Sha256.h"

namespace morvex {

// Everything besides an object and the scan's own settings that decides the object's result:
// the engine's code and the libraries it matches with (each file as it is on disk now), the
// YARA bases, the ClamAV database files, the engine's settings file and the user database that
// gives the owner's name to the rules. A clean file's entry in the cache of clean files holds
// only while all of them stay as they were.
struct CacheContext {
  Sha256::Digest yaraSources{};
  // The ClamAV database files loaded, each named and taken as it is on disk (FileIdentity); a
  // link as the file it leads to.
  std::vector<std::string> clamDatabases;
  // libclamav's version, when it is loaded.
  std::string clamVersion;
  std::string settingsText;

  Sha256::Digest Digest() const;
};

}  // namespace morvex

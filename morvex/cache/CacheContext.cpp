#include "morvex/cache/CacheContext.h"

#include <archive.h>
#include <dlfcn.h>
#include <hs/hs.h>
#include <yara.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "morvex/cache/FileIdentity.h"

namespace morvex {
namespace {

void PutText(Sha256& sha, std::string_view text) {
  sha.UpdateNumber(text.size());
  sha.Update(text);
}

// A file named and taken as it is now: a replaced or rewritten file reads differently.
void PutFile(Sha256& sha, const std::string& path) {
  PutText(sha, path);
  const std::optional<FileIdentity> id = FileIdentity::Of(path.c_str());
  sha.UpdateNumber(id ? 1 : 0);
  if (id) id->AddTo(sha);
}

// The file a link leads to, which is what changes when it is replaced; the path as it is when
// it leads nowhere.
std::string Resolved(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

// The file that holds the code at this address: this engine, or a library it calls.
void PutCodeOf(Sha256& sha, const void* address) {
  Dl_info info{};
  // dladdr names a link as the program loaded it.
  if (dladdr(address, &info) && info.dli_fname)
    PutFile(sha, Resolved(info.dli_fname));
  else
    PutText(sha, "?");
}

}  // namespace

Sha256::Digest CacheContext::Digest() const {
  Sha256 sha;
  PutCodeOf(sha, reinterpret_cast<const void*>(&PutCodeOf));
  PutCodeOf(sha, reinterpret_cast<const void*>(&yr_rules_scan_mem));
  PutCodeOf(sha, reinterpret_cast<const void*>(&hs_scan));
  PutCodeOf(sha, reinterpret_cast<const void*>(&archive_read_new));
  PutText(sha, YR_VERSION);
  PutText(sha, hs_version());
  PutText(sha, archive_version_string());
  sha.Update(std::string_view(reinterpret_cast<const char*>(yaraSources.data()), yaraSources.size()));
  sha.UpdateNumber(clamDatabases.size());
  // A database may be a link to one that freshclam replaces.
  for (const std::string& database : clamDatabases) PutFile(sha, Resolved(database.c_str()));
  PutText(sha, clamVersion);
  PutText(sha, settingsText);
  // Rules may test a file's owner by name: a user renamed in the user database changes no file.
  PutFile(sha, "/etc/passwd");
  return sha.Finish();
}

}  // namespace morvex

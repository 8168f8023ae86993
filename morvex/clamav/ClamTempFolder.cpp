#include "morvex/clamav/ClamTempFolder.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace morvex {
namespace {

// Removes a folder and everything in it, without following links out of it.
void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(),
      [](const char* entry, const struct stat*, int, FTW*) {
        std::remove(entry);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// "<prefix><uid>-<pid>-XXXXXX": the process that made it, when the name is one of ours for uid.
std::optional<pid_t> OwnerProcess(std::string_view name, uid_t uid) {
  const std::string own = std::string(ClamTempFolder::kPrefix) + std::to_string(uid) + "-";
  if (name.substr(0, own.size()) != own) return std::nullopt;
  name.remove_prefix(own.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end == name.data() + name.size() || *end != '-' || pid <= 0)
    return std::nullopt;
  return pid;
}

void RemoveAbandoned(const std::string& parent, uid_t uid) {
  DIR* dir = opendir(parent.c_str());
  if (!dir) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = readdir(dir)) {
    const std::optional<pid_t> pid = OwnerProcess(entry->d_name, uid);
    if (!pid || *pid == getpid()) continue;
    if (kill(*pid, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to ask
    const std::string path = parent + "/" + entry->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid)
      abandoned.push_back(path);
  }
  closedir(dir);
  for (const std::string& path : abandoned) RemoveTree(path);
}

}  // namespace

std::unique_ptr<ClamTempFolder> ClamTempFolder::Make() {
  const char* tmp = std::getenv("TMPDIR");
  return MakeIn(tmp && *tmp ? tmp : "/tmp");
}

std::unique_ptr<ClamTempFolder> ClamTempFolder::MakeIn(const std::string& parent) {
  const uid_t uid = getuid();
  RemoveAbandoned(parent, uid);
  std::string pattern = parent + "/" + kPrefix + std::to_string(uid) + "-" +
                        std::to_string(getpid()) + "-XXXXXX";
  // mkdtemp makes it 0700, and fails rather than take a name that exists.
  if (!mkdtemp(pattern.data())) return nullptr;
  return std::unique_ptr<ClamTempFolder>(new ClamTempFolder(std::move(pattern)));
}

ClamTempFolder::~ClamTempFolder() { RemoveTree(path_); }

}  // namespace morvex

/*
 * Creates temporary folders under /tmp with mkdtemp and records each one in a process-wide list,
 * so that RemoveIsolatedFolders can delete them all at the end. IsolateUserFolders uses three of
 * these folders to redirect the home, config and runtime folders through the environment. The
 * remaining helpers copy the built engine and bases into a fresh program folder, write and read
 * files byte for byte, and convert line ends to CR LF.
 */
#include "support/TestFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace vyrtest {
namespace {
// A function-local static shared by MakeTempDir and RemoveIsolatedFolders; it is emptied only
// after all its folders have been removed.
std::vector<std::string>& Created() {
  static std::vector<std::string> folders;
  return folders;
}
}  // namespace

std::string MakeTempDir() {
  char pattern[] = "/tmp/vyrXXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  Created().push_back(pattern);
  return pattern;
}

void IsolateUserFolders() {
  const std::string home = MakeTempDir();
  const std::string config = MakeTempDir();
  const std::string runtime = MakeTempDir();
  // Sets the mode to exactly owner read, write and execute (0700), replacing whatever bits the
  // folder had.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The cache of clean files goes under the temporary HOME.
  unsetenv("XDG_CACHE_HOME");
}

void RemoveIsolatedFolders() {
  std::error_code ec;
  // Removal errors land in ec and are ignored, so one folder that cannot be removed does not stop
  // the rest.
  for (const auto& f : Created()) fs::remove_all(f, ec);
  Created().clear();
}

std::string BuiltProgramFolder() { return VYR_BIN_DIR; }

std::string MakeProgramFolder(bool withEngine, bool withBases) {
  const std::string dir = MakeTempDir();
  const fs::path built(VYR_BIN_DIR);
  if (withEngine) fs::copy_file(built / "libmorvex.so", fs::path(dir) / "libmorvex.so");
  if (withBases) {
    fs::copy(built / "bases", fs::path(dir) / "bases", fs::copy_options::recursive);
    // The machine's own ClamAV databases have no place in a test.
    std::ofstream settings(fs::path(dir) / "bases/archive-limits.conf", std::ios::app);
    settings << "\n" << kNoSystemClamDatabases << "\n";
  }
  return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failed open throws here as well.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Inserts CR before every LF, e.g. "a\nb" becomes "a\r\nb"; text that already has CR LF
    // becomes CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace vyrtest

// vyr-bench-scan [--mode ENGINE_MODE] FOLDER...
// Scans every regular file under each FOLDER with the engine beside this program, one ToolsScan
// call per file, as the console scanner does, in the given EngineMode (default 2343: heuristics
// off). Prints one line per infected or suspicious file ("infected<TAB>path<TAB>virus name",
// "suspicious<TAB>path<TAB>finding"), then a summary line starting with "#".
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineLibrary.h"

using namespace vyrbench;

namespace {

struct Counts {
  long files = 0, infected = 0, suspicious = 0, ioErrors = 0, messages = 0;
};

// Iterative walk (deep trees must not exhaust the stack); regular files only, no links followed.
template <typename Visit>
void walk(const std::string& root, Visit visit) {
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dir + "/" + name;
      unsigned char type = e->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) pending.push_back(path);
      else if (type == DT_REG) visit(path);
    }
    closedir(d);
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t mode = ScanSession::kEngineMode;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--mode") == 0) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(argv[2], &end, 0);
    if (!*argv[2] || *end || value > 0xFFFFFFFFul) {
      std::fprintf(stderr, "vyr-bench-scan: bad --mode value '%s'\n", argv[2]);
      return 2;
    }
    mode = static_cast<uint32_t>(value);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--mode ENGINE_MODE] FOLDER...\n", argv[0]);
    return 2;
  }
  EngineLibrary library;
  std::string error;
  if (!EngineLibrary::load(programFolder(), library, error)) {
    std::fprintf(stderr, "vyr-bench-scan: %s\n", error.c_str());
    return 1;
  }
  const EngineFunctions& engine = library.functions();

  const auto loadStart = std::chrono::steady_clock::now();
  int32_t kernelVersion = 0, virusesKnown = 0, librariesLoaded = 0;
  const char* currentObject = nullptr;
  engine.engineStart(&kernelVersion, &virusesKnown, &librariesLoaded, &currentObject);
  const double loadSeconds = secondsSince(loadStart);

  const auto scanStart = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  ScanSession session(engine, mode);
  Counts counts;
  auto visit = [&](const std::string& path) {
    ++counts.files;
    switch (session.scan(path)) {
      case MORVEX_RESULT_INFECTED:
        ++counts.infected;
        std::printf("infected\t%s\t%s\n", path.c_str(), session.lastName().c_str());
        break;
      case MORVEX_RESULT_SUSPICIOUS:
        ++counts.suspicious;
        std::printf("suspicious\t%s\t%s\n", path.c_str(), session.lastName().c_str());
        break;
      case MORVEX_RESULT_IO_ERROR: ++counts.ioErrors; break;
      case MORVEX_RESULT_MESSAGE: ++counts.messages; break;
      default: break;
    }
  };
  for (int folder = first; folder < argc; ++folder) walk(argv[folder], visit);
  engine.destroy();
  const double scanSeconds = secondsSince(scanStart);
  // Processor time of the scan: on a shared machine it varies far less than the wall time.
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  engine.unloadEngine();

  std::printf("# files=%ld infected=%ld suspicious=%ld io_errors=%ld messages=%ld viruses=%d"
              " known=%d kernel=%d mode=%u load_s=%.3f scan_s=%.3f cpu_s=%.3f\n",
              counts.files, counts.infected, counts.suspicious, counts.ioErrors, counts.messages,
              session.virusCount(), virusesKnown, kernelVersion, mode, loadSeconds, scanSeconds,
              cpuSeconds);
  return 0;
}

// Arbitrary file bytes through the engine with the default base: in memory (matcher and cure
// planning on an exactly-sized buffer) and as a real file (reader, cure, atomic replace).
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "morvex/Engine.h"
#include "morvex/bases/BaseLoader.h"

namespace {

std::atomic<bool> g_stop{false};
morvex::Engine* g_engine = nullptr;
std::string g_dir;
std::string g_path;

void RemoveWorkFolder() {
  unlink(g_path.c_str());
  rmdir(g_dir.c_str());
}

void WriteFile(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_engine = new morvex::Engine(g_stop);
  g_engine->Start(MORVEX_BASES_DIR);
  if (g_engine->virusesKnown() == 0) abort();
  char dir[] = "/tmp/morvex-fuzz-XXXXXX";
  if (!mkdtemp(dir)) abort();
  g_dir = dir;
  g_path = g_dir + "/object";
  atexit(RemoveWorkFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const morvex::ScanOutcome inMemory = g_engine->ExamineBytes(data, size);

  WriteFile(data, size);
  const morvex::ScanOutcome onDisk = g_engine->Scan(g_path, MORVEX_ACTION_CURE);
  // Reading from disk must see exactly what the memory path saw.
  if (onDisk.status != inMemory.status || onDisk.filesTested != 1) abort();
  if (onDisk.status == MORVEX_RESULT_INFECTED &&
      (onDisk.treatResult == MORVEX_TREAT_CURED) != (inMemory.treatResult == MORVEX_TREAT_CURED))
    abort();
  // A file reported cured holds no virus any more.
  if (onDisk.treatResult == MORVEX_TREAT_CURED &&
      g_engine->Scan(g_path, MORVEX_ACTION_EXAMINE).status == MORVEX_RESULT_INFECTED)
    abort();
  return 0;
}

// Arbitrary rule text through the base loader, beside the default base, then a few scans with
// whatever loaded. A broken base must be skipped, never abort the process.
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "morvex/Engine.h"
#include "morvex/bases/BaseLoader.h"

namespace {

std::atomic<bool> g_stop{false};
morvex::Engine* g_engine = nullptr;
std::vector<morvex::BaseText> g_default;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_engine = new morvex::Engine(g_stop);
  g_default = morvex::BaseLoader::ReadFolder(MORVEX_BASES_DIR);
  if (g_default.empty()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<morvex::BaseText> bases = g_default;
  // Before and after the good base, so that a broken file in either place is exercised.
  bases.insert(bases.begin(), {"a.yar", std::string(reinterpret_cast<const char*>(data), size)});
  bases.push_back({"z.yar", std::string(reinterpret_cast<const char*>(data), size)});
  g_engine->StartWith(bases);
  // The shipped bases always load; the two copies of the input load together or not at all.
  const int shipped = static_cast<int>(g_default.size());
  const int loaded = g_engine->filesLoaded();
  if (loaded != shipped && loaded != shipped + 2) abort();
  static const uint8_t kProbe[] = "MORVEX-DEMO-HEAD\x04\0\0\0 probe bytes for the rules";
  g_engine->ExamineBytes(kProbe, sizeof kProbe - 1);
  g_engine->ExamineBytes(data, size);
  return 0;
}

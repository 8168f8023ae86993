/*
 * Loads the engine's shared library, binds its exports to function pointers and wraps its scan
 * calls so tests get a plain ScanResult. Scan, ScanAt and ScanBytes all reach the engine through
 * Call, which hands it the same marks table, virus count and virus-name buffer on every call, so
 * state carries from one scan to the next. The destructor unloads the engine before closing the
 * library. The two C functions at the end are the host callbacks: they forward to the shared pump
 * hook and record indications under a lock.
 */
#include "tests/morvex/EngineLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace morvextest {

std::function<void()> onProcessMessages;
std::vector<Indication> indications;
std::mutex indicationsLock;

namespace {
// Throws on a missing symbol, so only the required exports use it; the optional ones are read with
// plain dlsym and stay null when absent.
template <typename Fn>
Fn Resolve(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  if (!symbol) throw std::runtime_error(std::string("missing ") + name);
  return reinterpret_cast<Fn>(symbol);
}
}  // namespace

EngineLibrary::EngineLibrary(const std::string& programFolder)
    : marks(MORVEX_MARKS_BYTES + 2 * kGuard, 0) {
  handle_ = dlopen((programFolder + "/libmorvex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(dlerror());
  engineStart = Resolve<EngineStartFn>(handle_, "EngineStart");
  toolsScan = Resolve<ToolsScanFn>(handle_, "ToolsScan");
  stopScan = Resolve<StopScanFn>(handle_, "StopScan");
  destroy = Resolve<DestroyFn>(handle_, "Destroy");
  unloadEngine = Resolve<UnLoadEngineFn>(handle_, "UnLoadEngine");
  baseProblems = reinterpret_cast<EngineBaseProblemsFn>(dlsym(handle_, "EngineBaseProblems"));
  workerCreate = reinterpret_cast<WorkerCreateFn>(dlsym(handle_, "WorkerCreate"));
  workerScan = reinterpret_cast<WorkerScanAtFn>(dlsym(handle_, "WorkerScanAt"));
  toolsScanAt = reinterpret_cast<ToolsScanAtFn>(dlsym(handle_, "ToolsScanAt"));
  workerDestroy = reinterpret_cast<WorkerDestroyFn>(dlsym(handle_, "WorkerDestroy"));
  indications.clear();
  // Both frames are filled with kGuardByte so GuardsIntact can detect engine writes outside the
  // table.
  std::memset(marks.data(), kGuardByte, kGuard);
  std::memset(marks.data() + kGuard + MORVEX_MARKS_BYTES, kGuardByte, kGuard);
  // Whatever the caller held before is the engine's to free.
  virusName_.data = static_cast<char*>(std::malloc(8));
  std::strcpy(virusName_.data, "before");
  virusName_.length = 6;
}

EngineLibrary::~EngineLibrary() {
  // Must run before dlclose, since the function pointer lives inside the library.
  unloadEngine();
  std::free(virusName_.data);
  onProcessMessages = nullptr;
  dlclose(handle_);
}

void EngineLibrary::Start() {
  engineStart(&kernelVersion, &virusesKnown, &librariesLoaded, &currentObject);
}

ScanResult EngineLibrary::Scan(const std::string& path, uint8_t action) {
  return ScanBytes(path.data(), static_cast<int32_t>(path.size()), action);
}

ScanResult EngineLibrary::ScanAt(int folder, const std::string& path, uint8_t action) {
  EXPECT_NE(toolsScanAt, nullptr);
  return Call(folder, path.data(), static_cast<int32_t>(path.size()), action);
}

ScanResult EngineLibrary::ScanBytes(const char* data, int32_t length, uint8_t action) {
  return Call(-1, data, length, action);
}

ScanResult EngineLibrary::Call(int folder, const char* data, int32_t length, uint8_t action) {
  MvString objectPath{length, const_cast<char*>(data)};
  // Preset so the check after the call can tell whether the engine wrote to it.
  uint8_t skipReport = 7;
  uint8_t cureCode = 99;
  uint8_t status = 99;
  uint8_t treat = 0;
  int32_t archiveKind = -1;
  int32_t filesTested = 0;
  // ScanBytes passes -1, and a missing ToolsScanAt export falls back to ToolsScan as well, after
  // ScanAt's expectation fails.
  if (folder >= 0 && toolsScanAt)
    toolsScanAt(folder, objectPath, action, engineMode, archiveMode, table(), virusCount,
                &skipReport, &virusName_, &cureCode, table(), &status, &virusCount, &treat,
                &archiveKind, &filesTested);
  else
    toolsScan(objectPath, action, engineMode, archiveMode, table(), virusCount, &skipReport,
              &virusName_, &cureCode, table(), &status, &virusCount, &treat, &archiveKind,
              &filesTested);
  EXPECT_EQ(skipReport, 7) << "SkipReport belongs to the scanner";
  EXPECT_GE(virusName_.length, 0);
  EXPECT_NE(virusName_.data, nullptr);
  ScanResult result;
  result.status = status;
  result.cureCode = cureCode;
  result.treatResult = treat;
  result.archiveKind = archiveKind;
  result.filesTested = filesTested;
  // Copies exactly length bytes, without relying on a terminator.
  if (virusName_.data) result.name.assign(virusName_.data, static_cast<size_t>(virusName_.length));
  return result;
}

bool EngineLibrary::GuardsIntact() const {
  for (size_t i = 0; i < kGuard; ++i)
    if (marks[i] != kGuardByte || marks[kGuard + MORVEX_MARKS_BYTES + i] != kGuardByte)
      return false;
  return true;
}

}  // namespace morvextest

// The host's message pump and indications, found by the engine with dlsym(RTLD_DEFAULT).
extern "C" void ExternalProcessMessages(void) {
  if (morvextest::onProcessMessages) morvextest::onProcessMessages();
}

extern "C" void ExternalIndicate(MvString ObjectName, MvString Message, uint8_t IsSuspicious,
                                 uint8_t IsInfected) {
  auto text = [](const MvString& s) {
    // A null pointer or a length of zero or less gives an empty string.
    return s.data && s.length > 0 ? std::string(s.data, static_cast<size_t>(s.length))
                                  : std::string();
  };
  const std::lock_guard<std::mutex> lock(morvextest::indicationsLock);
  morvextest::indications.push_back({text(ObjectName), text(Message), IsSuspicious, IsInfected});
}

#pragma once

// Loads libmorvex.so from a program folder with dlopen and drives it through its C interface,
// exactly as the scanner does.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "morvex/morvex.h"

namespace morvextest {

struct ScanResult {
  uint8_t status = 0;
  uint8_t cureCode = 0;
  uint8_t treatResult = 0;
  int32_t archiveKind = -1;
  int32_t filesTested = -1;
  std::string name;
};

// What the test binary's ExternalProcessMessages does; empty means nothing.
extern std::function<void()> onProcessMessages;

// One ExternalIndicate call the engine made, as the host received it.
struct Indication {
  std::string object;
  std::string message;
  uint8_t isSuspicious = 0;
  uint8_t isInfected = 0;
};
// Every indication since the EngineLibrary was made; workers add to it from their threads, under
// indicationsLock.
extern std::vector<Indication> indications;
extern std::mutex indicationsLock;

class EngineLibrary {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  explicit EngineLibrary(const std::string& programFolder);
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  void Start();
  ScanResult Scan(const std::string& path, uint8_t action = MORVEX_ACTION_EXAMINE);
  // Through ToolsScanAt: the object `path` found in the folder open as `folder`.
  ScanResult ScanAt(int folder, const std::string& path, uint8_t action = MORVEX_ACTION_EXAMINE);
  // Passes exactly these bytes as ObjectPath: data is not zero-terminated at length.
  ScanResult ScanBytes(const char* data, int32_t length, uint8_t action = MORVEX_ACTION_EXAMINE);

  // Passed with every call: archives are opened unless a test sets 0.
  int32_t archiveMode = -1;

  int32_t kernelVersion = -1;
  int32_t virusesKnown = -1;
  int32_t librariesLoaded = -1;
  const char* currentObject = nullptr;

  // The scan's marks table, with guard bytes on both sides.
  std::vector<uint8_t> marks;
  uint8_t* table() { return marks.data() + kGuard; }
  bool GuardsIntact() const;
  int32_t virusCount = 0;
  // Signatures only, the scanner's mode with both heuristic options off.
  uint32_t engineMode = 2343;

  EngineStartFn engineStart = nullptr;
  ToolsScanFn toolsScan = nullptr;
  StopScanFn stopScan = nullptr;
  DestroyFn destroy = nullptr;
  UnLoadEngineFn unloadEngine = nullptr;
  // The optional exports; null when the library lacks them.
  EngineBaseProblemsFn baseProblems = nullptr;
  WorkerCreateFn workerCreate = nullptr;
  WorkerScanAtFn workerScan = nullptr;
  ToolsScanAtFn toolsScanAt = nullptr;
  WorkerDestroyFn workerDestroy = nullptr;

 private:
  ScanResult Call(int folder, const char* data, int32_t length, uint8_t action);

  void* handle_ = nullptr;
  MvString virusName_{0, nullptr};
};

}  // namespace morvextest

#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>

// The engine's per-scan table of viruses already counted.
using VirusMarks = std::array<std::uint8_t, 10000>;

struct EngineStartResult {
  std::int32_t kernelVersion = 0;
  std::int32_t virusesKnown = 0;
  std::int32_t librariesLoaded = 0;
  // Engine-owned text naming the object in hand; valid until UnLoadEngine.
  const char* currentObject = nullptr;
};

// The references of ToolsScan. One record serves the first call for an object and the
// treatment call that may follow, as the engine expects the same references in both.
struct ToolsScanIo {
  std::uint8_t skipReport = 0;
  QByteArray virusName;  // a virus name or a message, as the engine's bytes
  std::uint8_t cureCode = 0;
  std::uint8_t resultStatus = 0;
  std::int32_t virusCount = 0;  // the Viruses counter itself
  std::uint8_t treatResult = 0;
  std::int32_t archiveKind = 0;
  std::int32_t filesTested = 0;
};

namespace ResultStatus {
constexpr std::uint8_t Message = 0;
constexpr std::uint8_t Suspicious = 1;
constexpr std::uint8_t Infected = 2;
constexpr std::uint8_t IoError = 3;
}  // namespace ResultStatus

// What a treatment call says when the object it was asked to cure or delete is no longer the
// infected one the examination found (its name now holds another file, or a clean one): the
// engine's own words for the same case, so both read alike.
inline constexpr char kChangedDuringScan[] = "The file changed during the scan; it was not treated";

// After a treatment call: an answer that no longer names the infection becomes that I/O error.
void MarkChangedUnlessInfected(ToolsScanIo& io);

// A worker of the engine: ToolsScan over the started engine's rules, for a thread of its own.
// Made and destroyed on the thread that started the engine; used by one thread at a time.
class EngineWorker {
 public:
  virtual ~EngineWorker() = default;
  virtual void ToolsScan(int folder, const QByteArray& objectPath, std::uint8_t action,
                         std::uint32_t engineMode, std::int32_t archiveMode, VirusMarks& marks,
                         ToolsScanIo& io) = 0;
};

// The detection engine as the scanner uses it.
class DetectionEngine {
 public:
  virtual ~DetectionEngine() = default;
  virtual EngineStartResult EngineStart() = 0;
  // One call for the object `objectPath`. `folder` is a descriptor of the folder the walk found
  // it in (it stays the caller's), whose entry the last name of objectPath is: the engine opens,
  // cures and deletes through it, never through the path. -1: the engine opens the folder part
  // of objectPath itself (a path named by the user).
  virtual void ToolsScan(int folder, const QByteArray& objectPath, std::uint8_t action,
                         std::uint32_t engineMode, std::int32_t archiveMode, VirusMarks& marks,
                         ToolsScanIo& io) = 0;
  virtual void StopScan() = 0;
  virtual void Destroy() = 0;
  virtual void UnLoadEngine() = 0;
  // A worker for another thread (EngineWorker), after EngineStart; null when the engine has
  // none to give.
  virtual std::unique_ptr<EngineWorker> NewWorker() { return nullptr; }
};

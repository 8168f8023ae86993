/*
 * Loads the detection engine with dlopen, resolves its five required entry points and several
 * optional ones, and forwards each DetectionEngine call through them. The engine calls check
 * IsLoaded, so after a failed Load, or after UnLoadEngine, they do nothing. ToolsScan and the
 * workers share ScanThrough, which moves the virus name between a QByteArray and C-library memory
 * the engine may free, around one engine call. NewWorker wraps an engine worker handle in
 * LibraryWorker, which hands it back to the engine when destroyed.
 */
#include "scanner/engine/EngineLibrary.h"

#include <dlfcn.h>

#include <QFile>
#include <cstdlib>
#include <cstring>

EngineLibrary::~EngineLibrary() = default;  // the library stays mapped until the process ends

QString EngineLibrary::Load(const QByteArray& libraryPath) {
  const QString shown = QFile::decodeName(libraryPath);
  // A second Load while loaded changes nothing and reports success, an empty text.
  if (handle_) return {};
  // RTLD_NOW resolves all of the library's symbols at once, so a broken library fails here rather
  // than during a scan; RTLD_LOCAL keeps its symbols out of lookups made for later libraries.
  void* handle = dlopen(libraryPath.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, hence the fallback text.
    const char* why = dlerror();
    return QStringLiteral("The detection engine %1 could not be loaded: %2. Scanning is not "
                          "available.")
        .arg(shown, why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
  }
  struct Entry {
    const char* name;
    void** slot;
  };
  // Each entry's slot points into found, so the loop fills found in the fixed order the casts
  // below rely on: 0 EngineStart through 4 UnLoadEngine.
  void* found[5] = {};
  const Entry entries[] = {{"EngineStart", &found[0]}, {"ToolsScan", &found[1]},
                           {"StopScan", &found[2]},    {"Destroy", &found[3]},
                           {"UnLoadEngine", &found[4]}};
  QStringList missing;
  // Every missing name is collected before failing, so one message lists them all, for example
  // "StopScan, Destroy".
  for (const Entry& e : entries) {
    *e.slot = dlsym(handle, e.name);
    if (!*e.slot) missing << QString::fromLatin1(e.name);
  }
  if (!missing.isEmpty()) {
    // handle_ stays null, so IsLoaded stays false and another Load can still be tried.
    dlclose(handle);
    return QStringLiteral("The detection engine %1 lacks the entry point %2. Scanning is not "
                          "available.")
        .arg(shown, missing.join(QStringLiteral(", ")));
  }
  // The handle is kept only now, with all five found; each optional lookup below may give null,
  // and its callers check for that.
  handle_ = handle;
  engineStart_ = reinterpret_cast<EngineStartFn>(found[0]);
  toolsScan_ = reinterpret_cast<ToolsScanFn>(found[1]);
  stopScan_ = reinterpret_cast<StopScanFn>(found[2]);
  destroy_ = reinterpret_cast<DestroyFn>(found[3]);
  unLoadEngine_ = reinterpret_cast<UnLoadEngineFn>(found[4]);
  // Beside the designed five; an engine without it names no base problems.
  baseProblems_ = reinterpret_cast<EngineBaseProblemsFn>(dlsym(handle, "EngineBaseProblems"));
  // The three worker entries are looked up one by one; NewWorker needs all three.
  workerCreate_ = reinterpret_cast<WorkerCreateFn>(dlsym(handle, "WorkerCreate"));
  workerScan_ = reinterpret_cast<WorkerScanAtFn>(dlsym(handle, "WorkerScanAt"));
  toolsScanAt_ = reinterpret_cast<ToolsScanAtFn>(dlsym(handle, "ToolsScanAt"));
  workerDestroy_ = reinterpret_cast<WorkerDestroyFn>(dlsym(handle, "WorkerDestroy"));
  useCleanFileCache_ =
      reinterpret_cast<EngineUseCleanFileCacheFn>(dlsym(handle, "EngineUseCleanFileCache"));
  return {};
}

EngineStartResult EngineLibrary::EngineStart() {
  EngineStartResult r;
  // Without a loaded engine the result keeps its zero counts and a null currentObject.
  if (!IsLoaded()) return r;
  engineStart_(&r.kernelVersion, &r.virusesKnown, &r.librariesLoaded, &r.currentObject);
  return r;
}

// Splits the engine's text at newlines and drops empty lines, so "a\n\nb\n" gives two entries.
QList<QByteArray> EngineLibrary::BaseProblems() const {
  QList<QByteArray> problems;
  const char* text = IsLoaded() && baseProblems_ ? baseProblems_() : nullptr;
  if (!text) return problems;
  for (const QByteArray& line : QByteArray(text).split('\n'))
    if (!line.isEmpty()) problems.append(line);
  return problems;
}

namespace {

// One call of ToolsScan, ToolsScanAt or WorkerScanAt (`call` makes it with the prepared
// arguments).
template <typename Call>
void ScanThrough(const QByteArray& objectPath, ToolsScanIo& io, Call call) {
  // The path is the caller's own text; the engine only reads it.
  MvString path{static_cast<std::int32_t>(objectPath.size()),
                const_cast<char*>(objectPath.constData())};
  // The name is passed by reference: the engine frees what it finds there, so hand it
  // memory of the C library.
  MvString name{0, nullptr};
  // An empty name goes to the engine as length 0 and null data.
  if (!io.virusName.isEmpty()) {
    name.length = static_cast<std::int32_t>(io.virusName.size());
    // One byte more copies the terminating zero QByteArray keeps after its data, so the engine
    // gets a NUL-terminated string.
    name.data = static_cast<char*>(std::malloc(io.virusName.size() + 1));
    // If malloc fails the name is sent empty rather than with a length and no data.
    if (name.data) std::memcpy(name.data, io.virusName.constData(), io.virusName.size() + 1);
    else name.length = 0;
  }
  // The engine may replace name with text of its own, so only what name holds after the call is
  // read and freed.
  call(path, &name);
  // A null pointer or a non-positive length gives an empty name.
  io.virusName = name.data && name.length > 0 ? QByteArray(name.data, name.length) : QByteArray();
  std::free(name.data);
}

// Owns one engine worker handle; copying is deleted so WorkerDestroy runs once per handle.
class LibraryWorker : public EngineWorker {
 public:
  LibraryWorker(MorvexWorker* worker, WorkerScanAtFn scan, WorkerDestroyFn destroy)
      : worker_(worker), scan_(scan), destroy_(destroy) {}
  ~LibraryWorker() override { destroy_(worker_); }
  LibraryWorker(const LibraryWorker&) = delete;
  LibraryWorker& operator=(const LibraryWorker&) = delete;

  void ToolsScan(int folder, const QByteArray& objectPath, std::uint8_t action,
                 std::uint32_t engineMode, std::int32_t archiveMode, VirusMarks& marks,
                 ToolsScanIo& io) override {
    ScanThrough(objectPath, io, [&](MvString path, MvString* name) {
      // io.virusCount goes in both by value and by address, so the engine's count comes back in
      // the same field; marks is passed for both table pointers.
      scan_(worker_, folder, path, action, engineMode, archiveMode, marks.data(), io.virusCount,
            &io.skipReport, name, &io.cureCode, marks.data(), &io.resultStatus, &io.virusCount,
            &io.treatResult, &io.archiveKind, &io.filesTested);
    });
  }

 private:
  MorvexWorker* worker_;
  WorkerScanAtFn scan_;
  WorkerDestroyFn destroy_;
};

}  // namespace

void EngineLibrary::ToolsScan(int folder, const QByteArray& objectPath, std::uint8_t action,
                              std::uint32_t engineMode, std::int32_t archiveMode,
                              VirusMarks& marks, ToolsScanIo& io) {
  // Without a loaded engine io stays as given.
  if (!IsLoaded()) return;
  // A folder of -1, a path named by the user, also takes ToolsScan even when ToolsScanAt exists.
  ScanThrough(objectPath, io, [&](MvString path, MvString* name) {
    // An engine without ToolsScanAt is given the path alone.
    if (toolsScanAt_ && folder >= 0)
      toolsScanAt_(folder, path, action, engineMode, archiveMode, marks.data(), io.virusCount,
                   &io.skipReport, name, &io.cureCode, marks.data(), &io.resultStatus,
                   &io.virusCount, &io.treatResult, &io.archiveKind, &io.filesTested);
    else
      toolsScan_(path, action, engineMode, archiveMode, marks.data(), io.virusCount,
                 &io.skipReport, name, &io.cureCode, marks.data(), &io.resultStatus,
                 &io.virusCount, &io.treatResult, &io.archiveKind, &io.filesTested);
  });
}

std::unique_ptr<EngineWorker> EngineLibrary::NewWorker() {
  // Any of the three worker entries missing means no worker.
  if (!IsLoaded() || !workerCreate_ || !workerScan_ || !workerDestroy_) return nullptr;
  MorvexWorker* worker = workerCreate_();
  // The engine may decline to make a worker; null then too.
  if (!worker) return nullptr;
  return std::make_unique<LibraryWorker>(worker, workerScan_, workerDestroy_);
}

void EngineLibrary::UseCleanFileCache(bool on) {
  // Passes 1 or 0; ignored without a loaded engine or without the optional entry.
  if (IsLoaded() && useCleanFileCache_) useCleanFileCache_(on ? 1 : 0);
}

void EngineLibrary::StopScan() {
  // Skipped when never loaded or after UnLoadEngine.
  if (IsLoaded()) stopScan_();
}

void EngineLibrary::Destroy() {
  if (IsLoaded()) destroy_();
}

void EngineLibrary::UnLoadEngine() {
  if (!IsLoaded()) return;
  // handle_ is kept and never dlclosed; setting unloaded_ makes IsLoaded false, so every later
  // engine call through this object is skipped.
  unLoadEngine_();
  unloaded_ = true;  // nothing may call the engine after this
}

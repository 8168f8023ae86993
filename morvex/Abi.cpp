// The C interface: translates the designed arguments to and from the engine.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "morvex/Engine.h"
#include "morvex/StopFlags.h"
#include "morvex/VirusMarks.h"
#include "morvex/morvex.h"

namespace {

// The started engine's own flag; it is never given back.
std::atomic<bool>* const g_engineStop = morvex::StopFlags::Take();
morvex::Engine* g_engine = nullptr;
// The text EngineBaseProblems hands out, made at each start.
std::string g_baseProblems;
// What EngineUseCleanFileCache asked for the next start.
bool g_useCleanFileCache = true;


// The texts Failed hands out, each kept for as long as the library is loaded. Not
// thread_local: a library that can be unloaded keeps no thread-local state (a thread's block
// of it outlives the library, and the sanitizers' leak check then reads a stale one).
std::mutex g_failureTextsLock;
std::set<std::string> g_failureTexts;
constexpr size_t kMaxFailureTexts = 64;

// An exception on the way (memory ran out) ends the examination of that object with an error:
// a file the engine could not examine never passes for clean.
morvex::ScanOutcome Failed(const char* why) {
  std::string text = std::string("The engine could not examine this object: ") + why;
  morvex::ScanOutcome outcome;
  outcome.status = MORVEX_RESULT_IO_ERROR;
  {
    std::lock_guard<std::mutex> lock(g_failureTextsLock);
    // The reasons are few (the exceptions' own texts); past the bound, one text for the rest.
    if (g_failureTexts.size() >= kMaxFailureTexts && !g_failureTexts.count(text))
      text = "The engine could not examine this object";
    outcome.text = *g_failureTexts.insert(std::move(text)).first;
  }
  return outcome;
}

std::string BaseFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&EngineStart), &info) || !info.dli_fname) return "bases";
  std::string library(info.dli_fname);
  const size_t slash = library.rfind('/');
  return slash == std::string::npos ? std::string("bases") : library.substr(0, slash) + "/bases";
}

void StoreText(MvString* out, std::string_view text) {
  if (!out) return;
  std::free(out->data);
  out->data = static_cast<char*>(std::malloc(text.size() + 1));
  out->length = 0;
  if (!out->data) return;
  if (!text.empty()) std::memcpy(out->data, text.data(), text.size());
  out->data[text.size()] = '\0';
  out->length = static_cast<int32_t>(text.size());
}

template <typename T>
void Put(T* out, T value) {
  if (out) *out = value;
}

// One object through an engine (the started one or a worker, with its stop flag), its outcome
// written into the designed arguments.
void Examine(morvex::Engine* engine, std::atomic<bool>* stop, int32_t FolderFd,
             MvString ObjectPath, uint8_t Action, uint32_t EngineMode, int32_t ArchiveMode,
             uint8_t* VirusMarks, int32_t VirusCount, uint8_t* SkipReport, MvString* VirusName,
             uint8_t* CureCode, uint8_t* VirusMarks2, uint8_t* ResultStatus,
             int32_t* VirusCountRef, uint8_t* TreatResult, int32_t* ArchiveKind,
             int32_t* FilesTested) {
  morvex::ScanOutcome outcome;
  if (engine) {
    stop->store(false);
    try {
      engine->SetMode(EngineMode);
      engine->SetArchiveMode(ArchiveMode);
      const std::string_view path(ObjectPath.data ? ObjectPath.data : "",
                                  ObjectPath.data && ObjectPath.length > 0
                                      ? static_cast<size_t>(ObjectPath.length)
                                      : 0);
      outcome = engine->ScanAt(FolderFd, path, Action);
    } catch (const std::exception& e) {
      outcome = Failed(e.what());
    } catch (...) {
      outcome = Failed("unknown failure");
    }
  }
  Put(ArchiveKind, outcome.archiveKind);
  Put(FilesTested, outcome.filesTested);
  Put(ResultStatus, outcome.status);
  Put(CureCode, outcome.cureCode);
  Put(TreatResult, outcome.treatResult);
  StoreText(VirusName, outcome.text);

  // VirusMarks and VirusMarks2 are the same table.
  uint8_t* marks = VirusMarks ? VirusMarks : VirusMarks2;
  auto count = [&](std::string_view virus) {
    if (marks && morvex::MarkVirus(marks, virus) && VirusCountRef) ++*VirusCountRef;
  };
  if (outcome.status == MORVEX_RESULT_INFECTED) count(outcome.text);
  // Viruses inside archive members are viruses seen in this scan too.
  for (std::string_view virus : outcome.memberViruses) count(virus);
}

}  // namespace

// A worker of the C interface: an engine of its own over the started engine's rules, with a stop
// flag of its own.
struct MorvexWorker {
  std::atomic<bool>* stop = nullptr;
  std::unique_ptr<morvex::Engine> engine;
  ~MorvexWorker() {
    engine.reset();
    morvex::StopFlags::Give(stop);
  }
};

extern "C" {

void EngineStart(int32_t* KernelVersion, int32_t* VirusesKnown, int32_t* LibrariesLoaded,
                 const char** CurrentObject) {
  try {
    if (!g_engine) g_engine = new morvex::Engine(*g_engineStop);
    g_engine->SetCleanFileCache(g_useCleanFileCache ? morvex::CleanFileCache::DefaultFile()
                                                    : std::string());
    g_engine->Start(BaseFolder());
    g_baseProblems.clear();
    for (const morvex::BaseProblem& problem : g_engine->baseProblems())
      g_baseProblems += problem.Text() + "\n";
    Put(KernelVersion, morvex::Engine::kKernelVersion);
    Put(VirusesKnown, g_engine->virusesKnown());
    Put(LibrariesLoaded, g_engine->filesLoaded());
    Put(CurrentObject, g_engine->currentObject());
  } catch (...) {
    // Out of memory while loading: an engine that knows nothing still answers.
    Put(KernelVersion, morvex::Engine::kKernelVersion);
    Put(VirusesKnown, 0);
    Put(LibrariesLoaded, 0);
    g_baseProblems.clear();
    static const char kNothing[] = "";
    Put(CurrentObject, g_engine ? g_engine->currentObject() : kNothing);
  }
}

void ToolsScan(MvString ObjectPath, uint8_t Action, uint32_t EngineMode, int32_t ArchiveMode,
               uint8_t* VirusMarks, int32_t VirusCount, uint8_t* SkipReport, MvString* VirusName,
               uint8_t* CureCode, uint8_t* VirusMarks2, uint8_t* ResultStatus,
               int32_t* VirusCountRef, uint8_t* TreatResult, int32_t* ArchiveKind,
               int32_t* FilesTested) {
  Examine(g_engine, g_engineStop, -1, ObjectPath, Action, EngineMode, ArchiveMode, VirusMarks,
          VirusCount, SkipReport, VirusName, CureCode, VirusMarks2, ResultStatus, VirusCountRef,
          TreatResult, ArchiveKind, FilesTested);
}

void ToolsScanAt(int32_t FolderFd, MvString ObjectPath, uint8_t Action, uint32_t EngineMode,
                 int32_t ArchiveMode, uint8_t* VirusMarks, int32_t VirusCount, uint8_t* SkipReport,
                 MvString* VirusName, uint8_t* CureCode, uint8_t* VirusMarks2,
                 uint8_t* ResultStatus, int32_t* VirusCountRef, uint8_t* TreatResult,
                 int32_t* ArchiveKind, int32_t* FilesTested) {
  Examine(g_engine, g_engineStop, FolderFd, ObjectPath, Action, EngineMode, ArchiveMode,
          VirusMarks, VirusCount, SkipReport, VirusName, CureCode, VirusMarks2, ResultStatus,
          VirusCountRef, TreatResult, ArchiveKind, FilesTested);
}

MorvexWorker* WorkerCreate(void) {
  if (!g_engine) return nullptr;
  auto worker = std::make_unique<MorvexWorker>();
  worker->stop = morvex::StopFlags::Take();
  if (!worker->stop) return nullptr;
  try {
    worker->engine = g_engine->NewWorker(*worker->stop);
  } catch (...) {
    return nullptr;
  }
  return worker.release();
}

void WorkerScanAt(MorvexWorker* Worker, int32_t FolderFd, MvString ObjectPath, uint8_t Action,
                  uint32_t EngineMode, int32_t ArchiveMode, uint8_t* VirusMarks,
                  int32_t VirusCount, uint8_t* SkipReport, MvString* VirusName, uint8_t* CureCode,
                  uint8_t* VirusMarks2, uint8_t* ResultStatus, int32_t* VirusCountRef,
                  uint8_t* TreatResult, int32_t* ArchiveKind, int32_t* FilesTested) {
  Examine(Worker ? Worker->engine.get() : nullptr, Worker ? Worker->stop : nullptr, FolderFd,
          ObjectPath, Action, EngineMode, ArchiveMode, VirusMarks, VirusCount, SkipReport,
          VirusName, CureCode, VirusMarks2, ResultStatus, VirusCountRef, TreatResult, ArchiveKind,
          FilesTested);
}

void WorkerDestroy(MorvexWorker* Worker) { delete Worker; }

void StopScan(void) { morvex::StopFlags::StopAll(); }

void Destroy(void) {
  if (g_engine) g_engine->EndScan();
}

void UnLoadEngine(void) {
  delete g_engine;
  g_engine = nullptr;
  g_baseProblems.clear();
}

const char* EngineBaseProblems(void) { return g_baseProblems.c_str(); }

void EngineUseCleanFileCache(uint8_t On) { g_useCleanFileCache = On != 0; }

}  // extern "C"

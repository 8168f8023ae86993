// The C interface: translates the designed arguments to and from the engine.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "morvex/Engine.h"
#include "morvex/VirusMarks.h"
#include "morvex/morvex.h"

namespace {

// StopScan may come from a signal handler or from inside ExternalProcessMessages, and must
// work whether or not an engine exists, so the flag lives outside the engine.
std::atomic<bool> g_stopRequested{false};
morvex::Engine* g_engine = nullptr;
// The text EngineBaseProblems hands out, made at each start.
std::string g_baseProblems;
// What EngineUseCleanFileCache asked for the next start.
bool g_useCleanFileCache = true;

static_assert(std::atomic<bool>::is_always_lock_free, "StopScan must be signal-safe");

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

// One object through an engine (the started one or a worker), its outcome written into the
// designed arguments.
void Examine(morvex::Engine* engine, MvString ObjectPath, uint8_t Action, uint32_t EngineMode,
             int32_t ArchiveMode,
               uint8_t* VirusMarks, int32_t VirusCount, uint8_t* SkipReport, MvString* VirusName,
               uint8_t* CureCode, uint8_t* VirusMarks2, uint8_t* ResultStatus,
               int32_t* VirusCountRef, uint8_t* TreatResult, int32_t* ArchiveKind,
               int32_t* FilesTested) {
  g_stopRequested.store(false);
  morvex::ScanOutcome outcome;
  if (engine) {
    try {
      engine->SetMode(EngineMode);
      engine->SetArchiveMode(ArchiveMode);
      const std::string_view path(ObjectPath.data ? ObjectPath.data : "",
                                  ObjectPath.data && ObjectPath.length > 0
                                      ? static_cast<size_t>(ObjectPath.length)
                                      : 0);
      outcome = engine->Scan(path, Action);
    } catch (...) {
      outcome = morvex::ScanOutcome{};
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

// A worker of the C interface: an engine of its own over the started engine's rules.
struct MorvexWorker {
  std::unique_ptr<morvex::Engine> engine;
};

extern "C" {

void EngineStart(int32_t* KernelVersion, int32_t* VirusesKnown, int32_t* LibrariesLoaded,
                 const char** CurrentObject) {
  try {
    if (!g_engine) g_engine = new morvex::Engine(g_stopRequested);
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
  Examine(g_engine, ObjectPath, Action, EngineMode, ArchiveMode, VirusMarks, VirusCount, SkipReport,
          VirusName, CureCode, VirusMarks2, ResultStatus, VirusCountRef, TreatResult, ArchiveKind,
          FilesTested);
}

MorvexWorker* WorkerCreate(void) {
  if (!g_engine) return nullptr;
  try {
    return new MorvexWorker{g_engine->NewWorker(g_stopRequested)};
  } catch (...) {
    return nullptr;
  }
}

void WorkerScan(MorvexWorker* Worker, MvString ObjectPath, uint8_t Action, uint32_t EngineMode,
                int32_t ArchiveMode, uint8_t* VirusMarks, int32_t VirusCount, uint8_t* SkipReport,
                MvString* VirusName, uint8_t* CureCode, uint8_t* VirusMarks2, uint8_t* ResultStatus,
                int32_t* VirusCountRef, uint8_t* TreatResult, int32_t* ArchiveKind,
                int32_t* FilesTested) {
  Examine(Worker ? Worker->engine.get() : nullptr, ObjectPath, Action, EngineMode, ArchiveMode,
          VirusMarks, VirusCount, SkipReport, VirusName, CureCode, VirusMarks2, ResultStatus,
          VirusCountRef, TreatResult, ArchiveKind, FilesTested);
}

void WorkerDestroy(MorvexWorker* Worker) { delete Worker; }

void StopScan(void) { g_stopRequested.store(true); }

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

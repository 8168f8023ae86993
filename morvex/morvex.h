/* The detection engine's C interface. Every argument is in the order the scanner passes it.
 * Text crosses the boundary as MvString, allocated and released with malloc/free: a text passed
 * by value belongs to the caller; for a text passed by reference the writer frees the old data
 * before it stores new data. */
#ifndef MORVEX_H
#define MORVEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MORVEX_BUILDING)
#define MORVEX_API __attribute__((visibility("default")))
#else
#define MORVEX_API
#endif

typedef struct MvString {
  int32_t length;
  char* data;
} MvString;

/* Size of the marks table passed as VirusMarks. */
#define MORVEX_MARKS_BYTES 10000

/* ResultStatus values. */
enum {
  MORVEX_RESULT_MESSAGE = 0,
  MORVEX_RESULT_SUSPICIOUS = 1,
  MORVEX_RESULT_INFECTED = 2,
  MORVEX_RESULT_IO_ERROR = 3,
  MORVEX_RESULT_NOTHING = 255
};

/* CureCode values. */
enum { MORVEX_CURE_NONE = 0, MORVEX_CURE_CURABLE = 1, MORVEX_CURE_NOT_CURABLE = 2 };

/* Action values. */
enum { MORVEX_ACTION_EXAMINE = 0, MORVEX_ACTION_CURE = 1, MORVEX_ACTION_DELETE = 2 };

/* TreatResult values. */
enum { MORVEX_TREAT_NONE = 0, MORVEX_TREAT_CURED = 1, MORVEX_TREAT_DELETED = 2 };

MORVEX_API void EngineStart(int32_t* KernelVersion, int32_t* VirusesKnown,
                            int32_t* LibrariesLoaded, const char** CurrentObject);
MORVEX_API void ToolsScan(MvString ObjectPath, uint8_t Action, uint32_t EngineMode,
                          int32_t ArchiveMode, uint8_t* VirusMarks, int32_t VirusCount,
                          uint8_t* SkipReport, MvString* VirusName, uint8_t* CureCode,
                          uint8_t* VirusMarks2, uint8_t* ResultStatus, int32_t* VirusCountRef,
                          uint8_t* TreatResult, int32_t* ArchiveKind, int32_t* FilesTested);
MORVEX_API void StopScan(void);
MORVEX_API void Destroy(void);
MORVEX_API void UnLoadEngine(void);

/* Beside the designed functions, for hosts that look it up with dlsym: ToolsScan on an object
 * named in a folder the host holds open. FolderFd is a descriptor of the folder (any kind, O_PATH
 * too; it stays the caller's); the last name of ObjectPath is the object's name in it, and the
 * rest of ObjectPath only names the object (findings, CurrentObject, the rules' variables), so it
 * may be longer than the system allows for a path. A negative FolderFd makes it ToolsScan, which
 * opens the folder part of ObjectPath itself for the call.
 * Either way every step of one call goes through that one folder: the object is opened by name and
 * never through a link, and is cured or deleted only while its name still holds the file that the
 * call examined; otherwise the call reports MORVEX_RESULT_IO_ERROR, "The file changed during the
 * scan; it was not treated", and changes nothing. Right before it changes a file the engine calls
 * ExternalProcessMessages, whatever the time, so that a stop asked for meanwhile keeps the file. */
MORVEX_API void ToolsScanAt(int32_t FolderFd, MvString ObjectPath, uint8_t Action,
                            uint32_t EngineMode, int32_t ArchiveMode, uint8_t* VirusMarks,
                            int32_t VirusCount, uint8_t* SkipReport, MvString* VirusName,
                            uint8_t* CureCode, uint8_t* VirusMarks2, uint8_t* ResultStatus,
                            int32_t* VirusCountRef, uint8_t* TreatResult, int32_t* ArchiveKind,
                            int32_t* FilesTested);

/* Beside the designed functions, for hosts that look it up with dlsym (an engine without it
 * names no problems): the base files that did not load at the last EngineStart, one line each,
 * "name: line N: libyara's message\n" (or "name: message\n" where no line is known); an empty
 * text when every file loaded. The text belongs to the engine and stays valid until the next
 * EngineStart or UnLoadEngine. */
MORVEX_API const char* EngineBaseProblems(void);

/* Also beside the designed functions (a host looks it up with dlsym): whether the next
 * EngineStart uses the cache of files found clean, kept per user between scans (On 1, the
 * default) or examines every file (On 0). The engine's settings file may turn the cache off
 * whatever the host asks. Called while no scan runs. */
MORVEX_API void EngineUseCleanFileCache(uint8_t On);

/* Also beside the designed functions, for hosts that examine objects on several threads (a host
 * looks them up with dlsym; an engine without them is used by one thread). The designed
 * functions keep their contract: one thread, one object at a time.
 * - WorkerCreate, after EngineStart: a worker that shares the started engine's rules, read-only,
 *   and its archive settings, with a matcher, a reader and a current object of its own. NULL when
 *   no engine is started or memory runs out.
 * - WorkerScanAt: ToolsScanAt on the worker, with the same arguments and the same meaning (also
 *   the stop: it forgets a stop that came before the call on this worker, never one meant for
 *   another, and StopScan stops every call in progress). Each worker is used by one thread at a
 *   time; different workers scan at once, also beside ToolsScan. ExternalIndicate and
 *   ExternalProcessMessages are called on the thread of the WorkerScanAt call. A VirusMarks table
 *   must not be shared by calls that run at once.
 * An exception inside the engine (memory ran out) ends that call with MORVEX_RESULT_IO_ERROR,
 * never with nothing to report.
 * - WorkerDestroy: the worker goes.
 * WorkerCreate and WorkerDestroy are called on the thread that starts the engine, and EngineStart,
 * Destroy and UnLoadEngine only while no worker exists. */
typedef struct MorvexWorker MorvexWorker;
MORVEX_API MorvexWorker* WorkerCreate(void);
MORVEX_API void WorkerScanAt(MorvexWorker* Worker, int32_t FolderFd, MvString ObjectPath,
                             uint8_t Action, uint32_t EngineMode, int32_t ArchiveMode,
                             uint8_t* VirusMarks, int32_t VirusCount, uint8_t* SkipReport,
                             MvString* VirusName, uint8_t* CureCode, uint8_t* VirusMarks2,
                             uint8_t* ResultStatus, int32_t* VirusCountRef, uint8_t* TreatResult,
                             int32_t* ArchiveKind, int32_t* FilesTested);
MORVEX_API void WorkerDestroy(MorvexWorker* Worker);

/* Exported by the program that loads the engine; both are optional for the engine, which finds
 * them with dlsym(RTLD_DEFAULT, ...) and calls them on the thread of the ToolsScan call. */
typedef void (*ExternalIndicateFn)(MvString ObjectName, MvString Message, uint8_t IsSuspicious,
                                   uint8_t IsInfected);
typedef void (*ExternalProcessMessagesFn)(void);

typedef void (*EngineStartFn)(int32_t*, int32_t*, int32_t*, const char**);
typedef void (*ToolsScanFn)(MvString, uint8_t, uint32_t, int32_t, uint8_t*, int32_t, uint8_t*,
                            MvString*, uint8_t*, uint8_t*, uint8_t*, int32_t*, uint8_t*, int32_t*,
                            int32_t*);
typedef void (*ToolsScanAtFn)(int32_t, MvString, uint8_t, uint32_t, int32_t, uint8_t*, int32_t,
                              uint8_t*, MvString*, uint8_t*, uint8_t*, uint8_t*, int32_t*,
                              uint8_t*, int32_t*, int32_t*);
typedef void (*StopScanFn)(void);
typedef void (*DestroyFn)(void);
typedef void (*UnLoadEngineFn)(void);
typedef const char* (*EngineBaseProblemsFn)(void);
typedef MorvexWorker* (*WorkerCreateFn)(void);
typedef void (*WorkerScanAtFn)(MorvexWorker*, int32_t, MvString, uint8_t, uint32_t, int32_t,
                               uint8_t*, int32_t, uint8_t*, MvString*, uint8_t*, uint8_t*,
                               uint8_t*, int32_t*, uint8_t*, int32_t*, int32_t*);
typedef void (*WorkerDestroyFn)(MorvexWorker*);
typedef void (*EngineUseCleanFileCacheFn)(uint8_t);

#ifdef __cplusplus
}
#endif

#endif

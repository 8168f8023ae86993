/* libvyr-bench-scancount.so: loaded with LD_PRELOAD in front of a program that uses libyara, it
 * counts the program's libyara scan passes (one call of a yr_scanner_scan_* or yr_rules_scan_*
 * function is one pass over an object) and writes the count, a decimal number and a newline, to
 * the file named by VYR_SCAN_COUNT_FILE when the program ends. bench/real-collections.sh divides
 * it by the files the scan examined: how many times the engine runs libyara over a file.
 *
 * libyara's own functions call one another (yr_rules_scan_mem creates a scanner and calls
 * yr_scanner_scan_mem, yr_scanner_scan_file maps the file and calls yr_scanner_scan_mem_blocks),
 * and those inner calls may come back through here: only the outermost call on a thread counts.
 *
 * The program must be linked to libyara (or load it into the global scope) for the calls to come
 * here; when they do not, the count is 0 and the script says so. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

static atomic_ullong passes;
static _Thread_local int depth;

/* The definition of NAME that this library stands in front of. RTLD_NEXT finds it when libyara
 * is in the global scope; a libyara that a library opened with RTLD_LOCAL brought in is only
 * found through its own handle. */
static void* Next(const char* name) {
  void* next = dlsym(RTLD_NEXT, name);
  if (!next) {
    void* yara = dlopen("libyara.so.9", RTLD_LAZY | RTLD_NOLOAD);
    if (!yara) yara = dlopen("libyara.so", RTLD_LAZY | RTLD_NOLOAD);
    if (yara) next = dlsym(yara, name);
  }
  if (!next) {
    fprintf(stderr, "vyr-bench-scancount: no libyara loaded defines %s\n", name);
    abort();
  }
  return next;
}

/* Looks up the forwarded function once; threads that race here store the same address. */
#define FORWARD(TYPE, NAME)                                              \
  static TYPE cached;                                                    \
  TYPE next = __atomic_load_n(&cached, __ATOMIC_ACQUIRE);                \
  if (!next) {                                                           \
    next = (TYPE)Next(NAME);                                             \
    __atomic_store_n(&cached, next, __ATOMIC_RELEASE);                   \
  }

/* Counts a pass when the call is the outermost one on this thread; CALL is the forwarded call. */
#define COUNTED(CALL)                                 \
  do {                                                \
    if (depth++ == 0) atomic_fetch_add(&passes, 1);   \
    int result = (CALL);                              \
    --depth;                                          \
    return result;                                    \
  } while (0)

/* Every parameter is passed along unchanged and unread; libyara's types are left opaque. */
typedef int (*ScannerMem)(void*, const uint8_t*, size_t);
typedef int (*ScannerFile)(void*, const char*);
typedef int (*ScannerFd)(void*, int);
typedef int (*ScannerProc)(void*, int);
typedef int (*ScannerBlocks)(void*, void*);
typedef int (*RulesMem)(void*, const uint8_t*, size_t, int, void*, void*, int);
typedef int (*RulesFile)(void*, const char*, int, void*, void*, int);
typedef int (*RulesFd)(void*, int, int, void*, void*, int);
typedef int (*RulesProc)(void*, int, int, void*, void*, int);
typedef int (*RulesBlocks)(void*, void*, int, void*, void*, int);

int yr_scanner_scan_mem(void* scanner, const uint8_t* buffer, size_t size) {
  FORWARD(ScannerMem, "yr_scanner_scan_mem")
  COUNTED(next(scanner, buffer, size));
}

int yr_scanner_scan_mem_blocks(void* scanner, void* iterator) {
  FORWARD(ScannerBlocks, "yr_scanner_scan_mem_blocks")
  COUNTED(next(scanner, iterator));
}

int yr_scanner_scan_file(void* scanner, const char* path) {
  FORWARD(ScannerFile, "yr_scanner_scan_file")
  COUNTED(next(scanner, path));
}

int yr_scanner_scan_fd(void* scanner, int fd) {
  FORWARD(ScannerFd, "yr_scanner_scan_fd")
  COUNTED(next(scanner, fd));
}

int yr_scanner_scan_proc(void* scanner, int pid) {
  FORWARD(ScannerProc, "yr_scanner_scan_proc")
  COUNTED(next(scanner, pid));
}

int yr_rules_scan_mem(void* rules, const uint8_t* buffer, size_t size, int flags, void* callback,
                      void* data, int timeout) {
  FORWARD(RulesMem, "yr_rules_scan_mem")
  COUNTED(next(rules, buffer, size, flags, callback, data, timeout));
}

int yr_rules_scan_mem_blocks(void* rules, void* iterator, int flags, void* callback, void* data,
                             int timeout) {
  FORWARD(RulesBlocks, "yr_rules_scan_mem_blocks")
  COUNTED(next(rules, iterator, flags, callback, data, timeout));
}

int yr_rules_scan_file(void* rules, const char* path, int flags, void* callback, void* data,
                       int timeout) {
  FORWARD(RulesFile, "yr_rules_scan_file")
  COUNTED(next(rules, path, flags, callback, data, timeout));
}

int yr_rules_scan_fd(void* rules, int fd, int flags, void* callback, void* data, int timeout) {
  FORWARD(RulesFd, "yr_rules_scan_fd")
  COUNTED(next(rules, fd, flags, callback, data, timeout));
}

int yr_rules_scan_proc(void* rules, int pid, int flags, void* callback, void* data, int timeout) {
  FORWARD(RulesProc, "yr_rules_scan_proc")
  COUNTED(next(rules, pid, flags, callback, data, timeout));
}

__attribute__((destructor)) static void WriteCount(void) {
  const char* path = getenv("VYR_SCAN_COUNT_FILE");
  if (!path || !*path) return;
  FILE* out = fopen(path, "we");
  if (!out) return;
  fprintf(out, "%llu\n", (unsigned long long)atomic_load(&passes));
  fclose(out);
}

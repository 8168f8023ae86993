/*
 * Loads the engine library from a folder with dlopen, resolves its five entry points with dlsym,
 * and keeps the handle open for the lifetime of the EngineLibrary. ScanSession runs single-file
 * scans and owns the buffers the engine reads and writes between calls. A session holds the
 * EngineFunctions by reference, so the EngineLibrary that provided them must outlive it.
 */
#include "EngineLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vyrbench {

bool EngineLibrary::load(const std::string& folder, EngineLibrary& out, std::string& error) {
  const std::string path = folder + "/libmorvex.so";
  // RTLD_NOW makes unresolved symbols inside the library fail here rather than at their first
  // call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  // Only the first missing name is recorded, but all five lookups still run. Any text already in
  // error counts as a failure below, so error must be empty on entry.
  auto resolve = [&](const char* name) -> void* {
    void* symbol = dlsym(handle, name);
    if (!symbol && error.empty()) error = path + " lacks " + name;
    return symbol;
  };
  EngineFunctions f;
  f.engineStart = reinterpret_cast<EngineStartFn>(resolve("EngineStart"));
  f.toolsScan = reinterpret_cast<ToolsScanFn>(resolve("ToolsScan"));
  f.stopScan = reinterpret_cast<StopScanFn>(resolve("StopScan"));
  f.destroy = reinterpret_cast<DestroyFn>(resolve("Destroy"));
  f.unloadEngine = reinterpret_cast<UnLoadEngineFn>(resolve("UnLoadEngine"));
  // When any function is missing, the handle is closed and out keeps its previous contents.
  if (!error.empty()) {
    dlclose(handle);
    return false;
  }
  out.handle_ = handle;
  out.functions_ = f;
  return true;
}

bool EngineLibrary::loadAndStart(const char* program, EngineLibrary& out) {
  std::string error;
  if (!load(programFolder(), out, error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
  }
  int32_t kernelVersion = 0, virusesKnown = 0, librariesLoaded = 0;
  const char* currentObject = nullptr;
  // The values EngineStart writes back are not used by the benchmark.
  out.functions_.engineStart(&kernelVersion, &virusesKnown, &librariesLoaded, &currentObject);
  return true;
}

EngineLibrary::~EngineLibrary() {
  if (handle_) dlclose(handle_);
}

uint8_t ScanSession::scan(const std::string& path) {
  pathBuffer_ = path;  // the engine gets a writable buffer that stays ours
  MvString objectPath{static_cast<int32_t>(pathBuffer_.size()), pathBuffer_.data()};
  MvString virusName{0, nullptr};
  uint8_t cureCode = 0, resultStatus = MORVEX_RESULT_NOTHING, treatResult = 0;
  int32_t archiveKind = 0, filesTested = 0;
  // The marks table is passed both as input and as output, and virusCount_ is both passed in and
  // written back, so marks and counts carry over from scan to scan within the session.
  engine_.toolsScan(objectPath, MORVEX_ACTION_EXAMINE, engineMode_, 0, marks_.data(), virusCount_,
                    &skipReport_, &virusName, &cureCode, marks_.data(), &resultStatus,
                    &virusCount_, &treatResult, &archiveKind, &filesTested);
  if (virusName.data) {
    // A non-positive length yields an empty name. The engine's buffer is released with std::free
    // once it has been copied.
    lastName_.assign(virusName.data, virusName.length > 0 ? static_cast<size_t>(virusName.length) : 0);
    std::free(virusName.data);
  } else {
    lastName_.clear();
  }
  // Cleared so that a skip request from one scan does not carry over into the next.
  skipReport_ = 0;
  return resultStatus;
}

std::string programFolder() {
  std::string exe(4096, '\0');
  // readlink does not NUL-terminate, so n gives the length. The function falls back to "." when
  // readlink fails or the path has no slash.
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0) return ".";
  exe.resize(static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

}  // namespace vyrbench

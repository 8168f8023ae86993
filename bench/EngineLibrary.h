// Loads libmorvex.so from a program folder as a host program does (dlopen, then dlsym of the five
// engine functions), and scans single files with the references a host passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morvex/morvex.h"

namespace vyrbench {

struct EngineFunctions {
  EngineStartFn engineStart = nullptr;
  ToolsScanFn toolsScan = nullptr;
  StopScanFn stopScan = nullptr;
  DestroyFn destroy = nullptr;
  UnLoadEngineFn unloadEngine = nullptr;
};

class EngineLibrary {
public:
  // False when the library or one of its functions is missing; error then says which.
  static bool load(const std::string& programFolder, EngineLibrary& out, std::string& error);
  // The engine beside the running program, loaded and started (EngineStart); false after saying
  // why on standard error under the program's name.
  static bool loadAndStart(const char* program, EngineLibrary& out);
  EngineLibrary() = default;
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;
  ~EngineLibrary();

  const EngineFunctions& functions() const { return functions_; }

private:
  void* handle_ = nullptr;
  EngineFunctions functions_;
};

// One scan session: its marks table and Viruses counter live as long as the session.
class ScanSession {
public:
  explicit ScanSession(const EngineFunctions& engine, uint32_t engineMode = kEngineMode)
      : engine_(engine), engineMode_(engineMode), marks_(MORVEX_MARKS_BYTES, 0) {}

  // Examines one file (Action 0) and returns its ResultStatus; the virus name or message lands
  // in lastName().
  uint8_t scan(const std::string& path);
  const std::string& lastName() const { return lastName_; }
  int32_t virusCount() const { return virusCount_; }

  static constexpr uint32_t kEngineMode = 2343;  // bits 0, 1, 2, 5, 8, 11: the default options

private:
  const EngineFunctions& engine_;
  uint32_t engineMode_;
  std::vector<uint8_t> marks_;
  int32_t virusCount_ = 0;
  uint8_t skipReport_ = 0;
  std::string lastName_;
  std::string pathBuffer_;
};

// Folder that holds the running program.
std::string programFolder();

}  // namespace vyrbench

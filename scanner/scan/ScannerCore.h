#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ProcessTable.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompts.h"
#include "platform/Registry.h"
#include "platform/Session.h"
#include "platform/UserFormats.h"
#include "platform/Volumes.h"
#include "scanner/engine/DetectionEngine.h"
#include "scanner/scan/Deletion.h"
#include "scanner/scan/InfectionPrompt.h"
#include "scanner/scan/ReportFile.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"
#include "scanner/scan/ScanState.h"
#include "scanner/scan/SoundsWhileOn.h"

class Findings;
class ScanDriver;
class Treatment;

// What the scan core is built on. The program fills it with the real services, tests with
// fakes; none of it is owned by the core.
struct ScanCoreServices {
  ProgramFolder folder;
  DetectionEngine* engine = nullptr;
  // Loads the engine library; returns an empty text or a message saying what is wrong.
  std::function<QString()> loadEngine;
  Prompts* prompts = nullptr;
  SoundEventPlayer* sounds = nullptr;
  const Volumes* volumes = nullptr;
  Session* session = nullptr;
  EventPump* events = nullptr;
  const Clock* clock = nullptr;
  ProcessTable* processes = nullptr;
  Registry* registry = nullptr;
  // How a file is removed; unlink when none is given.
  Deletion::RemoveFile removeFile;
  UserFormats formats;
};

// What the scan shows and asks through the window, which implements them.
struct ScanCorePorts {
  ScanView& view;
  FindingsView& findings;
  ScanObjects& objects;
  InfectionPrompt& infection;
};

// The scanner's scan core, without widgets: the options, state, counters and engine facts a
// scan shares, the report file, the findings, the treatment, the deletion and the driver, wired
// to each other. The program makes it; the window attaches its ports once it exists and works
// the core through its commands.
class ScannerCore {
 public:
  ScannerCore(ScanCoreServices services, const ScanTexts& texts);
  ~ScannerCore();
  ScannerCore(const ScannerCore&) = delete;
  ScannerCore& operator=(const ScannerCore&) = delete;

  // The findings, the treatment and the driver need the window's ports: they come with them
  // and go with them.
  void AttachPorts(const ScanCorePorts& ports);
  void DetachPorts();

  ScanOptions& Options() { return options_; }
  ScanState& State() { return state_; }
  ScanCounters& Counters() { return counters_; }
  EngineStartResult& EngineInfo() { return engineInfo_; }
  bool EngineAvailable() const { return engineAvailable_; }
  Deletion& FileDeletion() { return deletion_; }
  // The driver; only while the ports are attached.
  ScanDriver& Driver();
  SoundEventPlayer& Sounds() { return sounds_; }

  // Loads and starts the engine as the receiver of its callbacks. A library that cannot be
  // loaded is shown to the user and leaves scanning off.
  void StartEngine();
  // The engine's callbacks reach nobody any more and a loaded engine is unloaded.
  void StopEngine();

 private:
  struct Attached;

  ScanCoreServices services_;
  const ScanTexts& texts_;
  ScanOptions options_;
  ScanState state_;
  ScanCounters counters_;
  VirusMarks marks_{};
  EngineStartResult engineInfo_;
  bool engineAvailable_ = false;
  SoundsWhileOn sounds_;
  ReportFile report_;
  Deletion deletion_;
  std::unique_ptr<Attached> attached_;
};

#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Prompts.h"
#include "platform/Session.h"
#include "platform/Volumes.h"
#include "platform/posix/ExaminedFile.h"
#include "scanner/engine/DetectionEngine.h"
#include "scanner/engine/EngineCallbacks.h"
#include "scanner/scan/Findings.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"
#include "scanner/scan/ScanState.h"
#include "scanner/scan/Treatment.h"

class FolderChain;

// Everything a scan reaches outside itself.
struct ScanServices {
  DetectionEngine& engine;
  ScanOptions& options;
  ScanState& state;
  ScanCounters& counters;
  VirusMarks& marks;
  ScanView& view;
  ScanObjects& objects;
  Findings& findings;
  Treatment& treatment;
  ScanReport& report;
  Prompts& prompts;
  SoundEventPlayer& sounds;
  const Volumes& volumes;
  Session& session;
  EventPump& events;
  const Clock& clock;
  const ScanTexts& texts;
};

// Runs scans on the window thread: the window scan over the ticked objects and the scan of one
// file at start-up. Pending window events are processed between entries, while paused and in
// the timer, so Stop and Pause act between entries.
class ScanDriver : public EngineHost {
 public:
  explicit ScanDriver(ScanServices services);

  // The Scan button and "Start test".
  void StartTest();
  void RunScan();
  void ScanSingleFile(const QByteArray& path);
  bool DriveReady(const QByteArray& mountPoint);

  // The Stop button and "Stop".
  void Stop();
  // The Pause button.
  void TogglePause();
  // The 100 ms timer; `currentObject` is the engine's text of the object in hand.
  void Timer1Timer(const char* currentObject);
  void RebootComputer();

  // True while a scan is on the stack (window or single-file).
  bool IsScanning() const { return running_; }

  void ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                        bool isSuspicious, bool isInfected) override;
  void ExternalProcessMessages() override;

 private:
  // The walk goes by descriptors: every folder is opened from its parent's descriptor and never
  // through a link, and every file goes to the engine with the descriptor of the folder it was
  // found in, so a folder swapped for a link meanwhile leads nowhere else. Both take the folder
  // in hand of `chain`, whose path is `folder` (ending in '/').
  void WalkFolders(FolderChain& chain, const QByteArray& folder);
  // Scans the folder's chosen files and collects its subfolders on the walk's filesystem.
  void ScanFolderFiles(FolderChain& chain, const QByteArray& folder,
                       std::vector<QByteArray>& subfolders);
  // The file `path`, the entry of the folder open as `folder` (-1: its folder is opened by path),
  // which was found as `examined`.
  void ScanObject(int folder, const QByteArray& path, const posix::ExaminedFile& examined);
  // The steps both kinds of scan share at their start, on entering and at their end.
  void BeginScan();
  void EnterScanningState();
  void EndScan();
  void PrepareEngineArguments();
  void ShowCounters(unsigned fields);
  void UpdateElapsed();
  void SetProgressCaptions(std::int64_t percent);
  QString Title() const;

  ScanServices s_;
  bool running_ = false;
  dev_t walkDevice_ = 0;
};

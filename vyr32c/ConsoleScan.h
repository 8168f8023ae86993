#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <vector>

#include "scanner/engine/DetectionEngine.h"
#include "scanner/engine/EngineCallbacks.h"
#include "scanner/scan/FolderLister.h"
#include "scanner/scan/ScanState.h"
#include "vyr32c/ConsoleCommand.h"
#include "vyr32c/ConsoleReport.h"
#include "vyr32c/FileChooser.h"

// Walks the object of the command line, hands the chosen files to the engine, treats infected
// ones by the action switch and counts. `stop` is set from outside (a signal) and is looked at
// between entries and while the engine works.
//
// Walk: regular files and folders only, links never followed, "." and ".." skipped (other dot
// names are walked), the walk stays on the object's filesystem; a folder's files come before its
// subfolders, depth first, on a stack of our own. Folders are opened from their parent's
// descriptor, so no depth is too deep for the length of a path; a file whose path is too long
// goes to the engine by the open folder's descriptor (/proc/self/fd/N/NAME), and the record
// names it by its whole path.
//
// Treatment: "/CU" cures what the engine calls curable; "/CD" deletes every infected object;
// "/CC" cures what is curable, deletes the rest, and also deletes a file whose cure failed.
// An object inside an archive is never cured. An archive whose infected members the engine
// reports one by one (ArchiveKind 2) counts as one not-curable infected object: "/CD" and "/CC"
// delete the whole archive, "/CU" leaves it.
class FolderChain;

class ConsoleScan : public EngineHost {
 public:
  ConsoleScan(DetectionEngine& engine, const ConsoleCommand& command, ConsoleReport& report,
              const std::atomic<bool>& stop);

  // The object is a folder (its path may end in '/'). False when it cannot be opened.
  bool ScanFolder(const QByteArray& folder);
  // The object is one file: scanned whatever the file choice says.
  void ScanFile(const QByteArray& path);

  const ScanCounters& Counters() const { return counters_; }
  bool Stopped() const { return stop_.load(); }
  bool FoundSomething() const { return counters_.VirusBodies > 0 || counters_.Suspicious > 0; }
  // Folders that could not be listed (or not whole) and files that could not be read.
  int Unscanned() const { return unscanned_; }
  std::uint32_t EngineMode() const { return engineMode_; }
  std::int32_t ArchiveMode() const { return archiveMode_; }

  void ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                        bool isSuspicious, bool isInfected) override;
  void ExternalProcessMessages() override;

 private:
  // Scans the chosen files of the folder in hand; collects its subfolders on our filesystem.
  // False when it could not be listed, or not whole.
  bool ScanFolderFiles(FolderChain& chain, const QByteArray& folder,
                       std::vector<QByteArray>* subfolders);
  void CouldNotList(const QByteArray& folder, int error);
  // `path` names the object in the record; the engine is given `scanPath`, which may be a
  // shorter way to the same file.
  void ScanObject(const QByteArray& path, const QByteArray& scanPath);
  // 0 leave, 1 cure, 2 delete, by the action switch.
  std::uint8_t Decide(std::uint8_t cureCode) const;
  void Treat(const QByteArray& path, std::uint8_t action, ToolsScanIo& io);
  void TreatArchive(const QByteArray& path, const QByteArray& scanPath, ToolsScanIo& io);
  QByteArray ActionText(std::uint8_t decision, bool cureFailed, const ToolsScanIo& io,
                        bool insideArchive) const;

  DetectionEngine& engine_;
  const ConsoleCommand& command_;
  ConsoleReport& report_;
  const std::atomic<bool>& stop_;
  FileChooser chooser_;
  std::uint32_t engineMode_;
  std::int32_t archiveMode_;
  ScanCounters counters_;
  VirusMarks marks_{};
  dev_t walkDevice_ = 0;
  QByteArray current_;
  QByteArray scanPath_;
  int unscanned_ = 0;
  bool treating_ = false;           // a treatment call repeats the first call's indications
  bool memberInfected_ = false;     // an indication of the call in hand named an infection
};

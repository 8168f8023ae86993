/*
 * Drives scans on the calling thread through the ScanServices references. RunScan walks each
 * ticked target depth first: it scans each folder's chosen files and collects its subfolders on
 * the starting filesystem through a FolderChain, passing each chosen file to ScanObject with its
 * folder's descriptor. ScanSingleFile sends one file through the same ScanObject. ScanObject asks
 * the engine, asks for a treatment decision when a cure code comes back, runs the engine again
 * with that action, and records the result. Both kinds of scan share BeginScan, then
 * EnterScanningState (which opens the report), then EndScan. Stop and Pause only set flags in
 * ScanState; the walk checks them after each ProcessEvents.
 */
#include "scanner/scan/ScanDriver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/posix/Descriptor.h"
#include "scanner/engine/EngineMode.h"
#include "scanner/scan/FileTypes.h"
#include "scanner/scan/FolderChain.h"
#include "scanner/scan/FolderLister.h"

namespace {
// The fields refreshed when a scan enters its scanning state. Folders are included here but left
// out of kEntryFields, because WalkFolders refreshes that count by itself.
constexpr unsigned kStartFields = ScanView::Folders | ScanView::Files | ScanView::Archives |
                                  ScanView::Viruses | ScanView::VirusBodies |
                                  ScanView::Suspicious | ScanView::ScanTime;
// Refreshed after each folder entry. It adds Disinfected and Deleted, which only change once
// objects have been treated.
constexpr unsigned kEntryFields = ScanView::Files | ScanView::Archives | ScanView::Viruses |
                                  ScanView::VirusBodies | ScanView::Suspicious |
                                  ScanView::ScanTime | ScanView::Disinfected | ScanView::Deleted;

// Marks the driver busy for the length of a scan, also when a handler throws through it.
class RunningFlag {
 public:
  // The destructor clears the flag on every way out of the scope, so IsScanning cannot stay true
  // after a scan has thrown.
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }

 private:
  bool& flag_;
};
}  // namespace

ScanDriver::ScanDriver(ScanServices services) : s_(services) {}

QString ScanDriver::Title() const { return s_.texts.Text(TextRows::Title, s_.options.Language); }

void ScanDriver::PrepareEngineArguments() {
  s_.state.EngineMode = BuildEngineMode(s_.options.HeuristicAnalyser, s_.options.RedundantScan);
  s_.state.ArchiveMode = BuildArchiveMode(s_.options.TestArchives);
  s_.state.ScanLanguage = s_.options.Language;
}

void ScanDriver::StartTest() {
  // Also keeps a second scan from starting out of ProcessEvents, which runs inside a scan.
  if (running_) return;  // the controls that start a scan are disabled while one runs
  s_.state.TimerTicks = 0;
  PrepareEngineArguments();
  RunScan();
}

void ScanDriver::ShowCounters(unsigned fields) {
  s_.view.ShowCounters(s_.counters, s_.state.ElapsedMs, fields);
}

void ScanDriver::UpdateElapsed() {
  s_.state.ElapsedMs = s_.clock.MonotonicMs() - s_.state.StartTimeMs;
}

void ScanDriver::SetProgressCaptions(std::int64_t percent) {
  const QString number = QString::number(percent) + QLatin1Char('%');
  s_.view.SetApplicationTitle(QStringLiteral("VYR for Win32 ") + number);
  s_.view.SetApplicationHint(Title() + QStringLiteral("  ") + number);
}

void ScanDriver::RunScan() {
  RunningFlag running(running_);
  ScanState& st = s_.state;
  BeginScan();
  s_.options.LocationPath = "/";
  // InfectedAction is restored from this copy at the end, so a choice made for the rest of this
  // scan does not carry over to the next one.
  st.SavedPolicy = s_.options.InfectedAction;
  s_.view.SetApplicationTitle(Title());
  s_.view.SetApplicationHint(Title());

  // ExpectedKB counts only fixed drives, as used bytes divided by 1024. For example, 10,485,760
  // total bytes with 2,097,152 free adds 8,192 KB. Other targets are walked but give no expected
  // size.
  const QList<ScanTarget> targets = s_.objects.TickedTargets();
  for (const ScanTarget& t : targets) {
    if (t.kind != TargetKind::FixedDrive) continue;
    if (const auto space = s_.volumes.Space(t.path))
      st.ExpectedKB += (space->totalBytes - space->freeBytes) / 1024;
  }

  s_.findings.EmptyFindings();
  // The engine's marks start from zero for each window scan.
  s_.marks.fill(0);
  st.StartTimeMs = s_.clock.MonotonicMs();
  s_.counters = ScanCounters{};
  st.ElapsedMs = 0;
  EnterScanningState();

  for (const ScanTarget& t : targets) {
    s_.options.LocationPath = t.path;
    if (IsDrive(t.kind)) {
      if (!DriveReady(t.path)) {
        s_.prompts.ShowError(Title(), QStringLiteral("Drive is empty"));
        continue;
      }
    }
    FolderChain chain;
    // Each target gets its own chain, whose first folder is the target itself. walkDevice_ keeps
    // every target's walk on that target's own filesystem.
    if (!chain.Begin(t.path)) continue;  // a folder that cannot be listed is skipped
    walkDevice_ = chain.Device();
    WalkFolders(chain, t.path);
  }

  // OpenReport may have switched ReportFile off, in which case no summary is written.
  if (s_.options.ReportFile) s_.report.WriteReportSummary();
  s_.objects.UntickAll();
  s_.options.InfectedAction = st.SavedPolicy;
  s_.view.ShowStatusText(QString());
  s_.view.SetScanControls(false);
  st.Percent = 100;
  SetProgressCaptions(100);
  s_.engine.Destroy();
  st.ReportActive = false;
  // A set StopRequested keeps Timer1Timer from refreshing the status once the scan is over.
  st.StopRequested = true;
  if (st.RebootNeeded &&
      s_.prompts.AskYesNo(Prompts::Icon::Warning, Title(),
                          s_.texts.Text(TextRows::RebootQuestion, s_.options.Language)))
    RebootComputer();
  EndScan();
}

void ScanDriver::ScanSingleFile(const QByteArray& path) {
  RunningFlag running(running_);
  ScanState& st = s_.state;
  BeginScan();
  s_.counters = ScanCounters{};
  st.ElapsedMs = 0;
  st.TimerTicks = 0;
  st.StartTimeMs = s_.clock.MonotonicMs();
  PrepareEngineArguments();
  s_.findings.EmptyFindings();
  EnterScanningState();
  {
    // A file the user named: its folder is taken as the path gives it, once, and the file is
    // examined and treated there.
    std::string name;
    // If the folder cannot be opened, its descriptor is negative and both stamps stay empty. The
    // file is still passed to ScanObject.
    const posix::Descriptor folder(posix::OpenFolderOf(path.toStdString(), name));
    posix::ExaminedFile examined;
    struct stat st {};
    if (folder.get() >= 0 && fstat(folder.get(), &st) == 0) {
      examined.folder = posix::FileStamp::Of(st);
      // The file's stamp comes from its own entry, without following a link, so it describes what
      // the name pointed to at this moment.
      if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        examined.file = posix::FileStamp::Of(st);
    }
    ScanObject(folder.get(), path, examined);
  }
  // Show what the object gave; the counters would otherwise keep reading 0.
  UpdateElapsed();
  // A single file never reaches the per-entry refresh, so the start and entry fields are shown
  // together here.
  ShowCounters(kStartFields | kEntryFields);
  if (s_.options.ReportFile) s_.report.WriteReportSummary();
  s_.view.ShowStatusText(QString());
  s_.view.SetScanControls(false);
  st.StopRequested = true;
  EndScan();
}

void ScanDriver::BeginScan() {
  s_.sounds.PlaySoundEvent(SoundEvent::Start);
  s_.state.RebootNeeded = false;
  s_.state.Paused = false;
  s_.state.ReportActive = true;
  s_.counters.FindingsLines = 0;
  s_.state.ExpectedKB = 0;
  s_.state.ScannedKB = 0;
}

void ScanDriver::EnterScanningState() {
  ShowCounters(kStartFields);
  s_.view.SetScanControls(true);
  // Cleared here, after the controls are shown, so a Stop left over from the previous scan does
  // not end this one at once.
  s_.state.StopRequested = false;
  s_.report.OpenReport();
  s_.state.Percent = 0;
  s_.state.LastPercent = 0;
}

void ScanDriver::EndScan() {
  const QString reportFailure = s_.report.TakeWriteFailure();
  // The report failure is shown after the scan rather than in the middle of it.
  if (!reportFailure.isEmpty()) s_.prompts.ShowError(Title(), reportFailure);
  if (s_.counters.VirusBodies > 0 || s_.counters.Suspicious > 0) s_.view.ShowReportsTab();
  s_.sounds.PlaySoundEvent(SoundEvent::Stop);
}

void ScanDriver::ScanFolderFiles(FolderChain& chain, const QByteArray& folder,
                                 std::vector<QByteArray>& subfolders) {
  ScanState& st = s_.state;
  if (st.StopRequested) return;
  const int fd = chain.Fd();
  // A chain level that can no longer be reopened, or whose name now belongs to another folder, is
  // skipped together with its contents.
  if (fd < 0) return;  // a folder that cannot be listed is skipped
  struct stat folderStatus {};
  // The folder is stamped once here, and the same stamp is paired with each file found in it.
  if (fstat(fd, &folderStatus) != 0) return;
  std::vector<FolderEntry> entries;
  // The return value is ignored: a folder listed only in part is still scanned as far as it was
  // listed.
  ListFolderAt(fd, entries);  // what could be listed is walked
  for (const FolderEntry& e : entries) {
    const QByteArray path = folder + e.name;
    // The walk stays on the filesystem where it started.
    if (e.isFolder && e.device == walkDevice_) subfolders.push_back(e.name);
    s_.view.ShowStatusPath(path);
    s_.events.ProcessEvents();
    if (st.StopRequested) return;
    if (e.isFile) {
      // Every regular file counts toward progress, including those the mask leaves out, because
      // ExpectedKB is the used space of the whole drive.
      st.ScannedKB += e.size / 1024;
      if (FileTypeSelected(FileExtension(e.name), s_.options.FileMask, s_.options.TestArchives,
                           s_.options.UserExtensions)) {
        const posix::ExaminedFile examined{posix::FileStamp::Of(folderStatus),
                                           {e.device, e.inode, e.changedNs}};
        ScanObject(fd, path, examined);
      }
      if (st.ExpectedKB > 0) {
        // Rounded to nearest, halves to even.
        const double exact = static_cast<double>(st.ScannedKB) * 100.0 /
                             static_cast<double>(st.ExpectedKB);
        // The default rounding mode rounds 12.5 (1 of 8 KB) down to 12 and 37.5 (3 of 8 KB) up to
        // 38. The cap at 100 matters because files on targets other than fixed drives raise
        // ScannedKB without raising ExpectedKB.
        st.Percent = std::min<std::int64_t>(100, static_cast<std::int64_t>(std::nearbyint(exact)));
        // The captions are set only when the whole percent changes, not for every file.
        if (st.Percent != st.LastPercent) {
          st.LastPercent = st.Percent;
          SetProgressCaptions(st.Percent);
        }
      }
    }
    UpdateElapsed();
    ShowCounters(kEntryFields);
    while (st.Paused && !st.StopRequested) s_.events.WaitForEvents();
  }
}

void ScanDriver::WalkFolders(FolderChain& chain, const QByteArray& folder) {
  // Depth first like a recursion, but on a stack of our own so a very deep tree cannot
  // exhaust the thread's stack; one path grows and shrinks with the walk.
  struct Frame {
    // The length of the path up to and including this folder's '/', so that each child's name
    // replaces the name of the sibling before it.
    qsizetype pathLength;
    std::vector<QByteArray> subfolders;
    size_t next = 0;
  };
  QByteArray path = folder;
  std::vector<QByteArray> subfolders;
  // The first folder is the one Begin opened. It is scanned before the loop and never entered.
  ScanFolderFiles(chain, path, subfolders);
  std::vector<Frame> stack;
  stack.push_back({path.size(), std::move(subfolders), 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    path.truncate(top.pathLength);
    // Leave is called only for frames above the bottom one, so each Leave matches exactly one
    // successful Enter.
    if (top.next == top.subfolders.size()) {
      stack.pop_back();
      if (!stack.empty()) chain.Leave();
      continue;
    }
    // Each name is used once, so it can be moved out of the frame.
    const QByteArray name = std::move(top.subfolders[top.next++]);
    path += name + '/';
    s_.events.ProcessEvents();
    // Returning here leaves the chain at its current depth; the caller drops the chain after this
    // returns.
    if (s_.state.StopRequested) return;
    s_.view.ShowStatusPath(path);
    s_.view.RepaintStatus();
    // A folder that cannot be entered (gone, swapped for a link, mounted over since it was
    // listed) is counted and skipped, as one that cannot be listed.
    bool entered = chain.Enter(name);
    // Enter opens the folder without following a link. If the folder now reports another device,
    // something was mounted on it after it was listed, so it is left and skipped.
    if (entered && chain.Device() != walkDevice_) {
      chain.Leave();
      entered = false;
    }
    std::vector<QByteArray> inner;
    if (entered) ScanFolderFiles(chain, path, inner);
    // Counted whether or not the folder could be entered.
    ++s_.counters.Folders;
    ShowCounters(ScanView::Folders);
    // top is not used after this push, which can move the frames in memory.
    if (entered) stack.push_back({path.size(), std::move(inner), 0});
  }
}

void ScanDriver::ScanObject(int folder, const QByteArray& path,
                            const posix::ExaminedFile& examined) {
  ScanState& st = s_.state;
  st.TimerTicks = 0;
  // A flag left set by an earlier archive would hide this object's result.
  st.SkipReport = 0;
  ToolsScanIo io;
  io.skipReport = st.SkipReport;
  io.virusCount = s_.counters.Viruses;
  // The first call passes action 0, which only examines the object. A second call, further on,
  // applies the chosen treatment.
  s_.engine.ToolsScan(folder, path, 0, st.EngineMode, st.ArchiveMode, s_.marks, io);
  s_.counters.Viruses = io.virusCount;
  // Indications reported during the call may have cleared the flag; the engine's value counts.
  st.SkipReport = io.skipReport;
  s_.counters.Files += io.filesTested;
  // archiveKind 2 skips the report of this object; any nonzero kind counts as one archive.
  if (io.archiveKind == 2) st.SkipReport = 1;
  if (io.archiveKind > 0) ++s_.counters.Archives;

  // Only archiveKind 0 or 1 is treated, only when the object is not skipped, and only when the
  // engine returned a cure code.
  if (io.archiveKind < 2 && st.SkipReport == 0 && io.cureCode != 0) {
    // A cure code of 2 takes cure off the choices offered, so only skip or delete remain.
    if (io.archiveKind == 1 && io.cureCode == 1) io.cureCode = 2;  // never cure inside archives
    const int action = s_.treatment.TreatmentDecision(path, QString::fromUtf8(io.virusName),
                                                      io.cureCode);
    if (action != 0) {
      io.skipReport = st.SkipReport;
      s_.engine.ToolsScan(folder, path, static_cast<std::uint8_t>(action), st.EngineMode,
                          st.ArchiveMode, s_.marks, io);
      s_.counters.Viruses = io.virusCount;
      st.SkipReport = io.skipReport;
      MarkChangedUnlessInfected(io);
    }
  }

  // A skipped object is dropped only for statuses up to 2; any higher status is still reported.
  if (st.SkipReport != 0 && io.resultStatus <= 2) return;
  const QString name = QString::fromUtf8(io.virusName);
  switch (io.resultStatus) {
    case ResultStatus::Infected:
      // Only an infection passes the treatment result on to its finding; the other cases pass 0.
      ++s_.counters.VirusBodies;
      s_.findings.AddFinding(path, s_.texts.Text(TextRows::InfectedPrefix, st.ScanLanguage) + name,
                             io.treatResult, examined);
      s_.sounds.PlaySoundEvent(SoundEvent::Infected);
      break;
    case ResultStatus::Suspicious:
      ++s_.counters.Suspicious;
      s_.findings.AddFinding(
          path, s_.texts.Text(TextRows::SuspiciousPrefix, st.ScanLanguage) + name, 0, examined);
      s_.sounds.PlaySoundEvent(SoundEvent::Suspicious);
      break;
    case ResultStatus::IoError:
      s_.findings.AddFinding(path, QStringLiteral("I/O Error (1)"), 0, examined);
      s_.sounds.PlaySoundEvent(SoundEvent::Error);
      break;
    case ResultStatus::Message:
      s_.findings.AddFinding(path, name, 0, examined);
      break;
    default:
      break;
  }
}

bool ScanDriver::DriveReady(const QByteArray& mountPoint) {
  // A drive counts as ready when its space can be read. The same test, in RunScan, decides whether
  // the drive adds to ExpectedKB.
  if (s_.volumes.Space(mountPoint)) return true;
  s_.view.Beep();
  return false;
}

void ScanDriver::Stop() {
  s_.view.ShowStatusText(QString());
  // The engine is told to stop, and the flag stops the walk the next time it checks, after
  // ProcessEvents.
  s_.engine.StopScan();
  s_.state.StopRequested = true;
}

void ScanDriver::TogglePause() {
  if (s_.state.Paused) {
    s_.state.Paused = false;
    s_.view.SetPauseControls(false);
  } else {
    s_.state.Paused = true;
    s_.view.SetPauseControls(true);
    // The wait loop in ScanFolderFiles holds the walk until the flag is cleared or Stop is
    // pressed.
    s_.view.ShowStatusText(QStringLiteral("Pause"));
  }
}

void ScanDriver::Timer1Timer(const char* currentObject) {
  ScanState& st = s_.state;
  ++st.TimerTicks;
  // When a stop has been requested, the count is held at 1, so the return below is always taken
  // and nothing more is shown.
  if (st.StopRequested) st.TimerTicks = 1;
  // The status is refreshed on every second tick. ScanObject sets the count to zero for each new
  // object.
  if (st.TimerTicks < 2) return;
  st.TimerTicks = 0;
  // While paused the panel keeps saying so instead of the last object's name.
  if (!st.Paused) s_.view.ShowStatusPath(currentObject ? QByteArray(currentObject) : QByteArray());
  s_.events.ProcessEvents();
}

void ScanDriver::RebootComputer() { s_.session.Reboot(); }

void ScanDriver::ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                                  bool isSuspicious, bool isInfected) {
  // The message bytes are read as UTF-8.
  s_.findings.ExternalIndicate(objectName, QString::fromUtf8(message), isSuspicious, isInfected);
}

void ScanDriver::ExternalProcessMessages() { s_.events.ProcessEvents(); }

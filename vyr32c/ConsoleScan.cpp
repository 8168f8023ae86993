#include "vyr32c/ConsoleScan.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/SafeOpen.h"
#include "scanner/engine/EngineMode.h"
#include "vyr32c/FolderChain.h"

namespace {
constexpr std::uint8_t kCure = 1;
constexpr std::uint8_t kDelete = 2;

QByteArray WithSlash(const QByteArray& folder) {
  return folder.endsWith('/') ? folder : folder + '/';
}
}  // namespace

ConsoleScan::ConsoleScan(DetectionEngine& engine, const ConsoleCommand& command,
                         ConsoleReport& report, const std::atomic<bool>& stop)
    : engine_(engine),
      command_(command),
      report_(report),
      stop_(stop),
      chooser_(command.files, command.archives),
      // The redundant scan has no switch; it counts only with the analyser anyway.
      engineMode_(BuildEngineMode(command.heuristics, false)),
      archiveMode_(BuildArchiveMode(command.archives)) {}

bool ConsoleScan::ScanFolder(const QByteArray& folder) {
  // One path grows and shrinks with the walk: a path per folder of a deep chain would need
  // memory by the square of its depth.
  QByteArray path = WithSlash(folder);
  FolderChain chain;
  if (!chain.Begin(path)) return false;
  walkDevice_ = chain.Device();
  std::vector<QByteArray> subfolders;
  ScanFolderFiles(chain, path, command_.subfolders ? &subfolders : nullptr);
  if (!command_.subfolders) return true;

  // Depth first like a recursion, on a stack of our own: a deep tree cannot exhaust the stack.
  struct Frame {
    qsizetype pathLength;
    std::vector<QByteArray> subfolders;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({path.size(), std::move(subfolders), 0});
  while (!stack.empty() && !stop_.load()) {
    Frame& frame = stack.back();
    path.truncate(frame.pathLength);
    if (frame.next == frame.subfolders.size()) {
      stack.pop_back();
      if (!stack.empty()) chain.Leave();
      continue;
    }
    const QByteArray name = std::move(frame.subfolders[frame.next++]);
    path += name + '/';
    if (!chain.Enter(name)) {
      CouldNotList(path, errno);
      continue;
    }
    if (chain.Device() != walkDevice_) {  // mounted there since it was listed
      chain.Leave();
      continue;
    }
    std::vector<QByteArray> inner;
    if (ScanFolderFiles(chain, path, &inner)) ++counters_.Folders;
    stack.push_back({path.size(), std::move(inner), 0});
  }
  return true;
}

void ConsoleScan::CouldNotList(const QByteArray& folder, int error) {
  ++unscanned_;
  report_.Finding(folder, QByteArray("cannot be listed: ") + posix::ErrorText(error).c_str(), {});
}

bool ConsoleScan::ScanFolderFiles(FolderChain& chain, const QByteArray& folder,
                                  std::vector<QByteArray>* subfolders) {
  if (stop_.load()) return true;
  const int fd = chain.Fd();
  std::vector<FolderEntry> entries;
  const bool listed = fd >= 0 && ListFolderAt(fd, entries);
  // What could be listed is still walked.
  if (!listed) CouldNotList(folder, errno);
  for (const FolderEntry& e : entries) {
    if (stop_.load()) return listed;
    const QByteArray path = folder + e.name;
    if (e.isFolder) {
      if (subfolders && e.device == walkDevice_) subfolders->push_back(e.name);
      continue;
    }
    // A path too long for the system is handed over as the file's name in the open folder.
    const QByteArray scanPath = path.size() < PATH_MAX
                                    ? path
                                    : "/proc/self/fd/" + QByteArray::number(fd) + '/' + e.name;
    if (chooser_.Chosen(scanPath, e)) ScanObject(path, scanPath);
    report_.Progress(counters_, path);
  }
  return listed;
}

void ConsoleScan::ScanFile(const QByteArray& path) {
  ScanObject(path, path);
  report_.Progress(counters_, path);
}

std::uint8_t ConsoleScan::Decide(std::uint8_t cureCode) const {
  switch (command_.action) {
    case InfectedAction::ReportOnly: return 0;
    case InfectedAction::CureAll: return cureCode == 1 ? kCure : 0;
    case InfectedAction::DeleteAll: return kDelete;
    case InfectedAction::CureOrDelete: return cureCode == 1 ? kCure : kDelete;
  }
  return 0;
}

void ConsoleScan::Treat(const QByteArray& path, std::uint8_t action, ToolsScanIo& io) {
  treating_ = true;
  engine_.ToolsScan(path, action, engineMode_, archiveMode_, marks_, io);
  treating_ = false;
  counters_.Viruses = io.virusCount;
}

void ConsoleScan::ScanObject(const QByteArray& path, const QByteArray& scanPath) {
  current_ = path;
  scanPath_ = scanPath;
  memberInfected_ = false;
  ToolsScanIo io;
  io.virusCount = counters_.Viruses;
  engine_.ToolsScan(scanPath, 0, engineMode_, archiveMode_, marks_, io);
  counters_.Viruses = io.virusCount;
  counters_.Files += io.filesTested;
  if (io.archiveKind > 0) ++counters_.Archives;
  // What was found before a stop is reported, but nothing more is done to it.
  const bool stopped = stop_.load();

  if (io.archiveKind == 2) {
    if (memberInfected_ && !stopped) TreatArchive(path, scanPath, io);
    return;  // the archive's own result is not reported; its members were
  }
  if (io.skipReport != 0 && io.resultStatus <= ResultStatus::Infected) return;

  std::uint8_t decision = 0;
  bool cureFailed = false;
  const bool insideArchive = io.archiveKind == 1;
  if (io.cureCode != 0 && !stopped) {
    // Nothing inside an archive is cured: the archive itself would have to be rewritten.
    const std::uint8_t cureCode = insideArchive && io.cureCode == 1 ? 2 : io.cureCode;
    decision = Decide(cureCode);
    if (decision != 0) Treat(scanPath, decision, io);
    if (decision == kCure && io.treatResult != 1 &&
        command_.action == InfectedAction::CureOrDelete) {
      // Cure or else delete: a cure that did not work leaves an incurable object.
      cureFailed = true;
      decision = kDelete;
      Treat(scanPath, kDelete, io);
    }
  }

  switch (io.resultStatus) {
    case ResultStatus::Infected:
      ++counters_.VirusBodies;
      if (io.treatResult == 1) ++counters_.Disinfected;
      if (io.treatResult == 2) ++counters_.Deleted;
      report_.Finding(path, "infected: " + io.virusName,
                      stopped && command_.action != InfectedAction::ReportOnly
                          ? QByteArray("not treated (the scan was stopped)")
                          : ActionText(decision, cureFailed, io, insideArchive));
      break;
    case ResultStatus::Suspicious:
      ++counters_.Suspicious;
      report_.Finding(path, "suspicious: " + io.virusName, {});
      break;
    case ResultStatus::IoError:
      ++unscanned_;
      report_.Finding(path, "I/O error: " + io.virusName, {});
      break;
    case ResultStatus::Message:
      report_.Finding(path, io.virusName, {});
      break;
    default:
      break;
  }
}

void ConsoleScan::TreatArchive(const QByteArray& path, const QByteArray& scanPath,
                               ToolsScanIo& io) {
  const std::uint8_t decision = Decide(2);
  if (command_.action == InfectedAction::ReportOnly) return;  // the members' lines say it all
  QByteArray action = "not cured (inside an archive)";
  if (decision == kDelete) {
    io.treatResult = 0;
    Treat(scanPath, kDelete, io);
    if (io.treatResult == 2) {
      ++counters_.Deleted;
      action = "deleted";
    } else {
      action = "not deleted";
    }
  }
  report_.Finding(path, "archive with infected objects", action);
}

QByteArray ConsoleScan::ActionText(std::uint8_t decision, bool cureFailed, const ToolsScanIo& io,
                                   bool insideArchive) const {
  if (command_.action == InfectedAction::ReportOnly) return "no action";
  QByteArray text;
  if (cureFailed) text = "not cured, ";
  switch (decision) {
    case kCure: return text + (io.treatResult == 1 ? "cured" : "not cured");
    case kDelete: return text + (io.treatResult == 2 ? "deleted" : "not deleted");
    default: return insideArchive ? "not curable (inside an archive)" : "not curable";
  }
}

void ConsoleScan::ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                                   bool isSuspicious, bool isInfected) {
  if (treating_) return;  // already reported by the first call for the same object
  QByteArray status = message;
  if (isInfected) {
    ++counters_.VirusBodies;
    memberInfected_ = true;
    status = "infected: " + message;
  } else if (isSuspicious) {
    ++counters_.Suspicious;
    status = "suspicious: " + message;
  }
  // The engine names members after the path it was given: name them after the object's path.
  const QByteArray member = objectName.startsWith(scanPath_)
                                ? current_ + objectName.mid(scanPath_.size())
                                : objectName;
  // A note on the object in hand itself (a slow file) is not a member's line.
  const bool own = objectName == scanPath_ && !isInfected && !isSuspicious;
  report_.Finding(member, status, own ? QByteArray() : QByteArray("archive member"));
}

void ConsoleScan::ExternalProcessMessages() {
  // The engine forgets a stop that came just before its call began; say it again.
  if (stop_.load()) engine_.StopScan();
  report_.Progress(counters_, current_);
}

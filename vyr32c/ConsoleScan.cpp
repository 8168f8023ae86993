#include "vyr32c/ConsoleScan.h"

#include <cerrno>
#include <cstring>

#include "scanner/engine/EngineMode.h"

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
  const QByteArray top = WithSlash(folder);
  if (!DeviceOf(top, walkDevice_)) walkDevice_ = 0;
  std::vector<QByteArray> subfolders;
  if (!ScanFolderFiles(top, command_.subfolders ? &subfolders : nullptr)) return false;
  if (!command_.subfolders) return true;

  // Depth first like a recursion, on a stack of our own: a deep tree cannot exhaust the stack.
  struct Frame {
    QByteArray path;
    std::vector<QByteArray> subfolders;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({top, std::move(subfolders), 0});
  while (!stack.empty() && !stop_.load()) {
    Frame& frame = stack.back();
    if (frame.next == frame.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    const QByteArray sub = frame.path + frame.subfolders[frame.next++] + '/';
    std::vector<QByteArray> inner;
    // A subfolder that cannot be listed has been reported; the walk goes on.
    if (ScanFolderFiles(sub, &inner)) ++counters_.Folders;
    stack.push_back({sub, std::move(inner), 0});
  }
  return true;
}

bool ConsoleScan::ScanFolderFiles(const QByteArray& folder, std::vector<QByteArray>* subfolders) {
  if (stop_.load()) return true;
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) {
    report_.Finding(folder, QByteArray("cannot be listed: ") + std::strerror(errno), {});
    return false;
  }
  for (const FolderEntry& e : entries) {
    if (stop_.load()) return true;
    const QByteArray path = folder + e.name;
    if (e.isFolder) {
      if (subfolders && (walkDevice_ == 0 || e.device == walkDevice_))
        subfolders->push_back(e.name);
      continue;
    }
    if (chooser_.Chosen(path, e)) ScanObject(path);
    report_.Progress(counters_, path);
  }
  return true;
}

void ConsoleScan::ScanFile(const QByteArray& path) {
  ScanObject(path);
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

void ConsoleScan::ScanObject(const QByteArray& path) {
  current_ = path;
  memberInfected_ = false;
  ToolsScanIo io;
  io.virusCount = counters_.Viruses;
  engine_.ToolsScan(path, 0, engineMode_, archiveMode_, marks_, io);
  counters_.Viruses = io.virusCount;
  counters_.Files += io.filesTested;
  if (io.archiveKind > 0) ++counters_.Archives;
  // What was found before a stop is reported, but nothing more is done to it.
  const bool stopped = stop_.load();

  if (io.archiveKind == 2) {
    if (memberInfected_ && !stopped) TreatArchive(path, io);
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
    if (decision != 0) Treat(path, decision, io);
    if (decision == kCure && io.treatResult != 1 &&
        command_.action == InfectedAction::CureOrDelete) {
      // Cure or else delete: a cure that did not work leaves an incurable object.
      cureFailed = true;
      decision = kDelete;
      Treat(path, kDelete, io);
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
      report_.Finding(path, "I/O error: " + io.virusName, {});
      break;
    case ResultStatus::Message:
      report_.Finding(path, io.virusName, {});
      break;
    default:
      break;
  }
}

void ConsoleScan::TreatArchive(const QByteArray& path, ToolsScanIo& io) {
  const std::uint8_t decision = Decide(2);
  if (command_.action == InfectedAction::ReportOnly) return;  // the members' lines say it all
  QByteArray action = "not cured (inside an archive)";
  if (decision == kDelete) {
    io.treatResult = 0;
    Treat(path, kDelete, io);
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
  // A note on the object in hand itself (a slow file) is not a member's line.
  const bool own = objectName == current_ && !isInfected && !isSuspicious;
  report_.Finding(objectName, status, own ? QByteArray() : QByteArray("archive member"));
}

void ConsoleScan::ExternalProcessMessages() {
  // The engine forgets a stop that came just before its call began; say it again.
  if (stop_.load()) engine_.StopScan();
  report_.Progress(counters_, current_);
}

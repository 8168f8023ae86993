/*
 * Examines one object at a time through the engine call: first with action 0, then again to cure
 * or delete as the command's switch decides. While a call runs, the engine reports archive members
 * through ExternalIndicate. Examine must set the current path and folder before calling, because
 * the callbacks and Treat use them. Each object's lines and counters gather in the result until
 * Take empties it. The virus count and marks table carry on across objects.
 */
#include "vyr32c/ObjectExaminer.h"

#include <utility>

namespace {
// Actions passed to the engine call; Examine's own call passes 0 and only looks.
constexpr std::uint8_t kCure = 1;
constexpr std::uint8_t kDelete = 2;
}  // namespace

ObjectExaminer::ObjectExaminer(EngineCall call, std::function<void()> stopEngine,
                               const ConsoleCommand& command, std::uint32_t engineMode,
                               std::int32_t archiveMode, const std::atomic<bool>& stop,
                               std::function<void(const QByteArray&)> progress)
    : call_(std::move(call)),
      stopEngine_(std::move(stopEngine)),
      command_(command),
      engineMode_(engineMode),
      archiveMode_(archiveMode),
      stop_(stop),
      progress_(std::move(progress)) {}

// Only the result is reset; virusCount_ and marks_ keep running, so a virus already met does not
// count as new again.
ObjectExaminer::Result ObjectExaminer::Take() { return std::exchange(result_, Result()); }

// Only a cure code of 1 leads to a cure. With code 2, CureAll does nothing, DeleteAll and
// CureOrDelete delete, and ReportOnly never treats.
std::uint8_t ObjectExaminer::Decide(std::uint8_t cureCode) const {
  switch (command_.action) {
    case InfectedAction::ReportOnly: return 0;
    case InfectedAction::CureAll: return cureCode == 1 ? kCure : 0;
    case InfectedAction::DeleteAll: return kDelete;
    case InfectedAction::CureOrDelete: return cureCode == 1 ? kCure : kDelete;
  }
  return 0;
}

// While treating_ is set, ExternalIndicate drops the engine's repeats of lines the examining call
// already gave.
void ObjectExaminer::Treat(std::uint8_t action, ToolsScanIo& io) {
  treating_ = true;
  call_(folder_, current_, action, marks_, io);
  treating_ = false;
  CountViruses(io);
  MarkChangedUnlessInfected(io);
}

// Any change of the engine's count since the last call sets newViruses, which makes Collect merge
// this examiner's marks into the scan's table.
void ObjectExaminer::CountViruses(const ToolsScanIo& io) {
  if (io.virusCount != virusCount_) result_.newViruses = true;
  virusCount_ = io.virusCount;
}

void ObjectExaminer::Examine(int folder, const QByteArray& path) {
  current_ = path;
  folder_ = folder;
  memberInfected_ = false;
  ToolsScanIo io;
  // Seeded with the running count, so a rise after the call shows a virus not met before.
  io.virusCount = virusCount_;
  call_(folder, path, 0, marks_, io);
  CountViruses(io);
  ScanCounters& counters = result_.counters;
  counters.Files += io.filesTested;
  if (io.archiveKind > 0) ++counters.Archives;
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
    if (decision != 0) Treat(decision, io);
    // The fallback runs only when a cure was tried under CureOrDelete, treatResult is not 1, and
    // the object is still infected. The line then reads "not cured, deleted" or "not cured, not
    // deleted".
    if (decision == kCure && io.treatResult != 1 && io.resultStatus == ResultStatus::Infected &&
        command_.action == InfectedAction::CureOrDelete) {
      // Cure or else delete: a cure that did not work leaves an incurable object.
      cureFailed = true;
      decision = kDelete;
      Treat(kDelete, io);
    }
  }

  switch (io.resultStatus) {
    case ResultStatus::Infected:
      ++counters.VirusBodies;
      // A treatResult of 1 means cured and 2 means deleted, the same codes ActionText reads.
      if (io.treatResult == 1) ++counters.Disinfected;
      if (io.treatResult == 2) ++counters.Deleted;
      Finding(path, "infected: " + io.virusName,
              stopped && command_.action != InfectedAction::ReportOnly
                  ? QByteArray("not treated (the scan was stopped)")
                  : ActionText(decision, cureFailed, io, insideArchive));
      break;
    case ResultStatus::Suspicious:
      ++counters.Suspicious;
      Finding(path, "suspicious: " + io.virusName, {});
      break;
    case ResultStatus::IoError:
      ++result_.unscanned;
      Finding(path, "I/O error: " + io.virusName, {});
      break;
    case ResultStatus::Message:
      Finding(path, io.virusName, {});
      break;
    default:
      break;
  }
}

void ObjectExaminer::TreatArchive(const QByteArray& path, ToolsScanIo& io) {
  // Decide(2) gives delete for DeleteAll and CureOrDelete, and 0 for CureAll, which keeps the "not
  // cured" text.
  const std::uint8_t decision = Decide(2);
  if (command_.action == InfectedAction::ReportOnly) return;  // the members' lines say it all
  QByteArray action = "not cured (inside an archive)";
  if (decision == kDelete) {
    // Cleared so that a value left over from the examining call cannot be read as a deletion.
    io.treatResult = 0;
    Treat(kDelete, io);
    if (io.resultStatus == ResultStatus::IoError) {
      ++result_.unscanned;
      Finding(path, "I/O error: " + io.virusName, {});
      return;
    }
    if (io.treatResult == 2) {
      ++result_.counters.Deleted;
      action = "deleted";
    } else {
      action = "not deleted";
    }
  }
  Finding(path, "archive with infected objects", action);
}

QByteArray ObjectExaminer::ActionText(std::uint8_t decision, bool cureFailed,
                                      const ToolsScanIo& io, bool insideArchive) const {
  if (command_.action == InfectedAction::ReportOnly) return "no action";
  QByteArray text;
  if (cureFailed) text = "not cured, ";
  switch (decision) {
    case kCure: return text + (io.treatResult == 1 ? "cured" : "not cured");
    case kDelete: return text + (io.treatResult == 2 ? "deleted" : "not deleted");
    // Decision 0 with a treating switch comes from CureAll meeting a cure code other than 1.
    default: return insideArchive ? "not curable (inside an archive)" : "not curable";
  }
}

void ObjectExaminer::ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                                      bool isSuspicious, bool isInfected) {
  if (treating_) return;  // already reported by the first call for the same object
  QByteArray status = message;
  if (isInfected) {
    ++result_.counters.VirusBodies;
    memberInfected_ = true;
    status = "infected: " + message;
  } else if (isSuspicious) {
    ++result_.counters.Suspicious;
    status = "suspicious: " + message;
  }
  // A note on the object in hand itself (a slow file) is not a member's line.
  const bool own = objectName == current_ && !isInfected && !isSuspicious;
  Finding(objectName, status, own ? QByteArray() : QByteArray("archive member"));
}

void ObjectExaminer::ExternalProcessMessages() {
  // The engine forgets a stop that came just before its call began; say it again.
  if (stop_.load()) stopEngine_();
  progress_(current_);
}

#include "morvex/Engine.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "morvex/EngineModeLevel.h"
#include "morvex/Pacer.h"
#include "morvex/SettingsFile.h"
#include "morvex/SlowObjectNote.h"
#include "morvex/archive/ArchiveWalk.h"
#include "morvex/archive/MemberReports.h"
#include "morvex/bases/CachedBases.h"
#include "morvex/cache/CacheContext.h"
#include "morvex/clamav/ClamFolders.h"
#include "morvex/clamav/ClamLibrary.h"
#include "morvex/clamav/ClamScan.h"
#include "morvex/cure/Cure.h"
#include "morvex/cure/FileReplacer.h"
#include "platform/posix/ExaminedFile.h"

namespace morvex {

Engine::Engine(const std::atomic<bool>& stop)
    : base_(std::make_shared<const CompiledBase>()), stop_(stop) {}

std::unique_ptr<Engine> Engine::NewWorker(const std::atomic<bool>& stop) const {
  auto worker = std::make_unique<Engine>(stop);
  worker->mode_ = mode_;
  worker->archiveMode_ = archiveMode_;
  worker->archiveLimits_ = archiveLimits_;
  worker->clam_ = clam_;
  worker->cache_ = cache_;
  worker->Install(base_);
  return worker;
}

void Engine::Start(const std::string& baseFolder) {
  // The old databases go before the new ones load: they may be large. What the cache of clean
  // files holds is written before its context changes.
  clam_.reset();
  cache_.reset();
  Install(std::make_shared<const CompiledBase>(yara_.ready() ? CachedBases::LoadFolder(baseFolder)
                                                             : CompiledBase()));
  const std::string settings = SettingsFile::Read(baseFolder + "/" + kArchiveLimitsFile);
  archiveLimits_ = ArchiveLimits::Parse(settings);
  const std::vector<ClamDatabaseFile> clamFiles =
      ClamFolders::DatabaseFiles(ClamFolders::From(baseFolder, settings));
  LoadClamDatabases(clamFiles);
  OpenCleanFileCache(settings, clamFiles);
}

void Engine::StartWith(const std::vector<BaseText>& bases) {
  clam_.reset();
  cache_.reset();
  Install(std::make_shared<const CompiledBase>(yara_.ready() ? BaseLoader::Load(bases) : CompiledBase()));
  archiveLimits_ = ArchiveLimits();
  problems_ = base_->problems;
}

void Engine::LoadClamDatabases(const std::vector<ClamDatabaseFile>& files) {
  problems_ = base_->problems;
  // Without a database libclamav is not even initialised.
  clam_ = ClamDatabases::Load(files, archiveLimits_);
  if (!clam_) return;
  problems_.insert(problems_.end(), clam_->problems().begin(), clam_->problems().end());
  if (!clam_->engine()) clam_.reset();
}

void Engine::OpenCleanFileCache(const std::string& settingsText,
                                const std::vector<ClamDatabaseFile>& clamFiles) {
  if (cacheFile_.empty() || !base_->sources) return;
  bool off = false;
  SettingsFile::ForEach(settingsText, [&](std::string_view key, std::string_view value) {
    if (key == kCacheSetting) off = value == "off";
  });
  if (off) return;
  CacheContext context;
  context.yaraSources = *base_->sources;
  for (const ClamDatabaseFile& file : clamFiles) context.clamDatabases.push_back(file.path);
  if (clam_ && clam_->library().version()) context.clamVersion = clam_->library().version();
  context.settingsText = settingsText;
  // A cache that cannot be opened is not used; the scan is the same without it.
  try {
    cache_ = CleanFileCache::Open(cacheFile_, context.Digest(), cacheOptions_);
  } catch (const std::exception&) {
    cache_.reset();
  }
}

int32_t Engine::virusesKnown() const {
  const int64_t known = int64_t{base_->rules.virusesKnown()} + (clam_ ? clam_->signatures() : 0);
  return static_cast<int32_t>(std::min<int64_t>(known, INT32_MAX));
}

int32_t Engine::filesLoaded() const {
  return base_->rules.filesLoaded() + (clam_ ? clam_->filesLoaded() : 0);
}

void Engine::SetMode(uint32_t mode) {
  mode_ = mode;
  if (matcher_) matcher_->SetLevel(EngineModeLevel(mode_));
}

void Engine::Install(std::shared_ptr<const CompiledBase> base) {
  // The scanner refers to the rules: it goes first.
  matcher_.reset();
  base_ = std::move(base);
  matcher_ = std::make_unique<Matcher>(*base_);
  matcher_->SetLevel(EngineModeLevel(mode_));
  processMessages_ =
      reinterpret_cast<ExternalProcessMessagesFn>(dlsym(RTLD_DEFAULT, "ExternalProcessMessages"));
  indicate_ = reinterpret_cast<ExternalIndicateFn>(dlsym(RTLD_DEFAULT, "ExternalIndicate"));
  SetCurrentObject({});
}

namespace {

// libyara runs paced for the length of one call.
class PacedMatcher {
 public:
  PacedMatcher(Matcher& matcher, Pacer& pacer) : matcher_(matcher) { matcher_.Attach(&pacer); }
  ~PacedMatcher() { matcher_.Attach(nullptr); }
  PacedMatcher(const PacedMatcher&) = delete;
  PacedMatcher& operator=(const PacedMatcher&) = delete;

 private:
  Matcher& matcher_;
};

constexpr const char* kShrank = "The file was cut short while it was examined";
constexpr const char* kChanged = "The file changed during the scan; it was not treated";

// The object's folder for the length of one call: the caller's descriptor, or one opened here.
class CallFolder {
 public:
  CallFolder(int given, std::string_view path, int& folder, std::string& name) : folder_(folder) {
    if (given >= 0) {
      folder_ = posix::LastName(path, name) ? given : (errno = EISDIR, -1);
    } else {
      owned_ = posix::OpenFolderOf(path, name);
      folder_ = owned_;
    }
  }
  ~CallFolder() {
    if (owned_ >= 0) close(owned_);
    folder_ = -1;
  }
  CallFolder(const CallFolder&) = delete;
  CallFolder& operator=(const CallFolder&) = delete;

 private:
  int& folder_;
  int owned_ = -1;
};

}  // namespace

ScanOutcome Engine::ScanAt(int folder, std::string_view path, uint8_t action) {
  Pacer pacer(stop_, processMessages_);
  pacer.Begin();
  // A mapped file's pages go back as the scan reads on.
  pacer.OnEachInterval([this] { reader_.ReleasePages(); });
  PacedMatcher paced(*matcher_, pacer);
  SetCurrentObject(path);
  if (path.empty() || path.find('\0') != std::string_view::npos)
    return Message(strerror(ENOENT), MORVEX_RESULT_IO_ERROR);
  path_.assign(path);
  const CallFolder callFolder(folder, path_, folder_, name_);
  if (folder_ < 0) return Message(strerror(errno), MORVEX_RESULT_IO_ERROR);

  // Only an examination asks the cache: a treatment is asked for a file with a finding.
  std::optional<CleanFileCache::Ticket> ticket;
  if (cache_ && action == MORVEX_ACTION_EXAMINE) {
    const uint32_t settings =
        static_cast<uint32_t>(EngineModeLevel(mode_)) | (archiveMode_ != 0 ? 0x100u : 0u);
    ticket = cache_->Prepare(folder_, name_.c_str(), path_, settings);
    if (ticket) {
      if (const std::optional<CleanFileCache::Entry> entry = cache_->Find(*ticket)) {
        ScanOutcome outcome;
        outcome.filesTested = entry->filesTested;
        outcome.archiveKind = entry->archiveKind;
        return outcome;
      }
    }
  }
  toldHost_ = false;
  examinedFile_ = {};
  ScanOutcome outcome = Examine(action, pacer);
  // Only a file with nothing to say is remembered: no finding, no message, no note. An
  // examination that did not run to its end left examinedFile_ empty, which no ticket matches.
  if (ticket && !toldHost_ && outcome.status == MORVEX_RESULT_NOTHING &&
      outcome.memberViruses.empty() && outcome.treatResult == MORVEX_TREAT_NONE)
    cache_->Remember(*ticket, examinedFile_, {outcome.filesTested, outcome.archiveKind});
  return outcome;
}

ScanOutcome Engine::Examine(uint8_t action, Pacer& pacer) {
  // The first pass runs over each part as it is read.
  matcher_->Begin();
  switch (reader_.Read(folder_, name_.c_str(), pacer, *matcher_)) {
    case FileReader::Outcome::Stopped:
      reader_.TrimBuffer();
      return {};
    case FileReader::Outcome::Failed:
      return Message(reader_.failure(), MORVEX_RESULT_IO_ERROR);
    case FileReader::Outcome::Read:
      break;
  }
  matcher_->SetObject(ObjectVariables::ForPath(path_, owners_.Of(reader_.owner())));
  // libyara's matching cannot be interrupted: let the host in right before it.
  if (pacer.BeforeLongStep()) {
    reader_.TrimBuffer();
    return {};
  }
  const Matcher::Verdict verdict = matcher_->Finish(reader_.data(), reader_.size());
  if (pacer.StopRequested()) {
    reader_.TrimBuffer();
    return {};
  }
  if (reader_.Shrank()) {
    reader_.TrimBuffer();
    return Message(kShrank, MORVEX_RESULT_IO_ERROR);
  }
  // Treatment calls repeat an examination that already had its note. The rules are timed while
  // the matcher still knows the object's own run; the note waits for libclamav's time.
  const bool noteSlow = action == MORVEX_ACTION_EXAMINE;
  ExaminationTimes took{matcher_->lastRunTime(), {}};
  std::vector<RuleCost> costliest;
  if (noteSlow && took.yara >= kSlowObject)
    costliest = matcher_->SlowestRules(reader_.data(), std::min(reader_.size(), kCostSample),
                                       kSlowRulesNamed);
  ScanOutcome outcome;
  if (verdict.failed) {
    outcome = Message("The engine could not finish examining this object", MORVEX_RESULT_MESSAGE);
  } else if (verdict.rule != Matcher::kNoRule) {
    outcome = Report(verdict.rule);
  }
  outcome.filesTested = 1;
  examined_.clear();
  const bool memberFlagged = WalkArchive(outcome, verdict.rule, action, pacer);
  const bool clamFlagged =
      !pacer.StopRequested() &&
      ExamineWithClam(outcome, verdict.rule, memberFlagged, action, pacer, took.libclamav);
  if (pacer.StopRequested()) {
    reader_.TrimBuffer();
    return {};
  }
  if (reader_.Shrank()) {
    reader_.TrimBuffer();
    return Message(kShrank, MORVEX_RESULT_IO_ERROR);
  }
  if (noteSlow && (took.yara >= kSlowObject || took.libclamav >= kSlowObject)) {
    // The note would be lost if the file were remembered as clean.
    toldHost_ = true;
    NoteSlowObject(took, costliest);
  }
  if (!Treat(outcome, verdict.rule, verdict.rule != Matcher::kNoRule || memberFlagged || clamFlagged,
             action, pacer)) {
    reader_.TrimBuffer();
    return outcome;
  }
  // The bytes examined are the file the cache would remember only when it did not change from
  // opening to the end.
  examinedFile_ = reader_.Identity() == reader_.opened() ? reader_.opened() : FileIdentity();
  reader_.TrimBuffer();
  return outcome;
}

void Engine::NoteSlowObject(const ExaminationTimes& took, const std::vector<RuleCost>& costliest) {
  if (!indicate_) return;
  const std::string note = SlowObjectNote(took, kSlowObject, costliest,
                                          std::min(reader_.size(), kCostSample), reader_.size());
  indicate_(MvString{static_cast<int32_t>(path_.size()), path_.data()},
            MvString{static_cast<int32_t>(note.size()), const_cast<char*>(note.data())}, 0, 0);
}

bool Engine::WalkArchive(ScanOutcome& outcome, int ownRule, uint8_t action, Pacer& pacer) {
  if (archiveMode_ == 0 || action == MORVEX_ACTION_CURE) return false;
  if (action == MORVEX_ACTION_DELETE && ownRule != Matcher::kNoRule) return false;
  const bool examine = action == MORVEX_ACTION_EXAMINE;
  MemberReports reports(base_->rules, examine ? indicate_ : nullptr,
                        [this](std::string_view member) { SetCurrentObject(member); });
  // libclamav goes over the same members afterwards: the YARA bases need not see them twice,
  // whatever the call is for.
  if (clam_) reports.KeepDigests(&examined_);
  ArchiveWalk walk(archiveFormats_, archiveLimits_, *matcher_, pacer, reports);
  const WalkSummary summary = walk.Walk(path_, reader_.data(), reader_.size());
  SetCurrentObject(path_);
  toldHost_ = toldHost_ || reports.told();
  if (!summary.archive || summary.stopped) return false;
  // The archive file itself counts as examined, as every member does.
  outcome.filesTested += summary.examined;
  const bool flagged = reports.firstRule() != Matcher::kNoRule;
  if (!examine) {
    // A deletion asked for because of a member: the result names that member's find.
    if (flagged) {
      const int32_t tested = outcome.filesTested;
      outcome = Report(reports.firstRule());
      outcome.filesTested = tested;
    }
    outcome.archiveKind = 1;
    return flagged;
  }
  outcome.memberViruses = reports.viruses();
  // The members already have their lines; the archive's own line is kept only when the file
  // itself matched, so that its result and its treatment are not lost.
  outcome.archiveKind = flagged && ownRule == Matcher::kNoRule ? 2 : 1;
  return flagged;
}

namespace {

// The object's own result becomes this one; what the scan counted and found inside stays.
void TakeOwnResult(ScanOutcome& outcome, ScanOutcome own) {
  own.filesTested = outcome.filesTested;
  own.archiveKind = outcome.archiveKind;
  own.memberViruses = std::move(outcome.memberViruses);
  outcome = std::move(own);
}

}  // namespace

bool Engine::ExamineWithClam(ScanOutcome& outcome, int ownRule, bool membersFlagged,
                             uint8_t action, Pacer& pacer, std::chrono::nanoseconds& took) {
  if (!clam_) return false;
  // A cure removes the YARA bases' own find, and a deletion they decided needs nothing more.
  if (ownRule != Matcher::kNoRule && action != MORVEX_ACTION_EXAMINE) return false;
  const bool lookInside = action != MORVEX_ACTION_CURE && archiveMode_ != 0;
  struct InnerFind {
    std::string name;
    int rule = Matcher::kNoRule;  // kNoRule: the matcher could not finish
  };
  // What libclamav's run shares with this call. libclamav has no way to end the work on one
  // object early, so a stop does not wait for it: the call returns, and libclamav finishes that
  // object on the helper thread, over bytes the job then owns, with nothing of the engine's to
  // reach any more.
  struct Job {
    std::shared_ptr<const ClamDatabases> databases;
    std::string name;
    std::atomic<bool> stop{false};
    std::mutex lock;  // held while the callback uses the engine's matcher
    bool abandoned = false;
    std::unique_ptr<FileReader::HeldBytes> bytes;
    ClamVerdict verdict;
    std::vector<InnerFind> finds;
    int32_t examined = 0;
  };
  const auto job = std::make_shared<Job>();
  job->databases = clam_;
  job->name = path_;
  const ClamScan::InnerFn inner = [this, lookInside, job = job.get()](
                                      const std::string& name, const uint8_t* data, size_t size) {
    const std::lock_guard<std::mutex> lock(job->lock);
    if (!lookInside || job->abandoned) return;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Bytes already examined (by the archive walk, or at another layer) are not again.
    if (!examined_.insert(Sha256::Of(bytes)).second) return;
    ObjectVariables outer = matcher_->object();
    matcher_->SetObject(ObjectVariables::ForPath(name, outer.owner));
    const Matcher::Verdict verdict = matcher_->Match(data, size);
    matcher_->SetObject(std::move(outer));
    ++job->examined;
    if (!verdict.failed && verdict.rule == Matcher::kNoRule) return;
    // Two layers without names of their own (an unpacked program unpacked again) read alike:
    // one line for both.
    const bool told = std::any_of(job->finds.begin(), job->finds.end(), [&](const InnerFind& find) {
      return find.name == name && find.rule == verdict.rule;
    });
    if (!told) job->finds.push_back({name, verdict.rule});
  };
  const ClamScan::Options options{archiveMode_ != 0, EngineModeLevel(mode_)};
  const uint8_t* data = reader_.data();
  const size_t size = reader_.size();
  const auto run = [job, inner, options, data, size] {
    job->verdict =
        ClamScan::Run(*job->databases, job->name, data, size, options, job->stop, inner);
  };
  // The matcher runs inside libclamav's callbacks, on the helper thread: unpaced there.
  matcher_->Attach(nullptr);
  const HelperThread::Ended ended = clamHelper_.Run(
      run, Pacer::kInterval / 2,
      [&] {
        if (pacer.Checkpoint()) job->stop = true;
      },
      [&] { return pacer.StopRequested(); });
  matcher_->Attach(&pacer);
  if (ended == HelperThread::Ended::NotStarted) run();
  if (ended == HelperThread::Ended::Abandoned) {
    const std::lock_guard<std::mutex> lock(job->lock);
    job->stop = true;
    job->abandoned = true;
    job->bytes = reader_.Detach();
    return false;
  }
  took = job->verdict.took;
  if (pacer.StopRequested() || job->verdict.kind == ClamVerdict::Kind::Stopped) return false;
  const std::vector<InnerFind>& finds = job->finds;
  const int32_t examined = job->examined;
  ClamVerdict clam = std::move(job->verdict);

  const bool examine = action == MORVEX_ACTION_EXAMINE;
  MemberReports reports(base_->rules, examine ? indicate_ : nullptr, nullptr);
  for (const InnerFind& find : finds) {
    if (find.rule == Matcher::kNoRule)
      reports.Note(find.name, "The engine could not finish examining this object");
    else
      reports.Flagged(find.name, find.rule);
  }
  outcome.filesTested += examined;
  outcome.memberViruses.insert(outcome.memberViruses.end(), reports.viruses().begin(),
                               reports.viruses().end());
  const bool innerFlagged = reports.firstRule() != Matcher::kNoRule;

  const bool ownFound = JoinClamVerdict(outcome, std::move(clam), ownRule != Matcher::kNoRule, reports);
  toldHost_ = toldHost_ || reports.told();
  if (examine && (outcome.archiveKind > 0 || examined > 0)) {
    // Inner objects have their lines; the object's own line is kept only when it has a find.
    outcome.archiveKind = (membersFlagged || innerFlagged) && !ownFound ? 2 : 1;
  }
  return ownFound || innerFlagged;
}

bool Engine::JoinClamVerdict(ScanOutcome& outcome, ClamVerdict clam, bool yaraFound,
                             MemberReports& reports) {
  const bool yaraVirus = yaraFound && outcome.status == MORVEX_RESULT_INFECTED;
  switch (clam.kind) {
    case ClamVerdict::Kind::Virus:
    case ClamVerdict::Kind::Suspicious: {
      const bool virus = clam.kind == ClamVerdict::Kind::Virus;
      // The YARA bases' virus stays (it may be curable); otherwise a virus outranks a
      // suspicious finding, and the first matcher's suspicious finding stays over the second's.
      if (!yaraVirus && (virus || !yaraFound)) {
        clamName_ = std::move(clam.text);
        ScanOutcome own;
        own.status = virus ? MORVEX_RESULT_INFECTED : MORVEX_RESULT_SUSPICIOUS;
        own.cureCode = virus ? MORVEX_CURE_NOT_CURABLE : MORVEX_CURE_NONE;
        own.text = clamName_;
        TakeOwnResult(outcome, std::move(own));
      }
      return true;
    }
    case ClamVerdict::Kind::Failed:
      // A message for this object; whatever else was found stays.
      if (outcome.status == MORVEX_RESULT_NOTHING)
        TakeOwnResult(outcome, Message(std::move(clam.text), MORVEX_RESULT_MESSAGE));
      else
        reports.Note(path_, clam.text);
      return yaraFound;
    case ClamVerdict::Kind::Clean:
    case ClamVerdict::Kind::Stopped:
      break;
  }
  return yaraFound;
}

ScanOutcome Engine::ExamineBytes(const uint8_t* data, size_t size) {
  // Bytes of no file: every name is empty.
  matcher_->SetObject({});
  const Matcher::Verdict verdict = matcher_->Match(data, size);
  if (verdict.failed) return Message("scan failed", MORVEX_RESULT_MESSAGE);
  if (verdict.rule == Matcher::kNoRule) return {};
  ScanOutcome outcome = Report(verdict.rule);
  if (outcome.cureCode == MORVEX_CURE_CURABLE) {
    Pacer pacer(stop_, nullptr);
    pacer.Begin();
    const std::optional<Span> host =
        Cure::Strip(data, size, verdict.rule, base_->rules, *matcher_, pacer);
    if (host) outcome.treatResult = MORVEX_TREAT_CURED;
  }
  return outcome;
}

void Engine::EndScan() {
  if (cache_) cache_->Flush();
  reader_.TrimBuffer();
  SetCurrentObject({});
}

ScanOutcome Engine::Report(int rule) {
  const VirusInfo& virus = base_->rules.info(static_cast<size_t>(rule));
  ScanOutcome outcome;
  outcome.text = virus.name;
  if (virus.kind == VirusKind::Suspicious) {
    outcome.status = MORVEX_RESULT_SUSPICIOUS;
  } else {
    outcome.status = MORVEX_RESULT_INFECTED;
    outcome.cureCode = virus.curable() ? MORVEX_CURE_CURABLE : MORVEX_CURE_NOT_CURABLE;
  }
  return outcome;
}

ScanOutcome Engine::Message(std::string text, uint8_t status) {
  message_ = std::move(text);
  ScanOutcome outcome;
  outcome.status = status;
  outcome.text = message_;
  return outcome;
}

bool Engine::Treat(ScanOutcome& outcome, int rule, bool found, uint8_t action, Pacer& pacer) {
  // A cure only ever removes the file's own infection, never one of a member.
  const bool cure = action == MORVEX_ACTION_CURE && rule != Matcher::kNoRule &&
                    outcome.cureCode == MORVEX_CURE_CURABLE;
  const bool remove = action == MORVEX_ACTION_DELETE && found;
  if (!cure && !remove) return true;
  // The host gets its turn right before a file is changed, whatever the time, so that a stop
  // asked for meanwhile leaves the file as it is.
  if (pacer.BeforeAction()) {
    outcome = {};
    return false;
  }
  bool changed = false;
  if (cure) {
    switch (CureFile(rule, pacer)) {
      case FileReplacer::Result::Replaced: outcome.treatResult = MORVEX_TREAT_CURED; break;
      case FileReplacer::Result::Changed: changed = true; break;
      case FileReplacer::Result::Failed: break;
    }
  } else if (posix::RemoveHeldName(folder_, name_.c_str(), ExaminedStamp())) {
    outcome.treatResult = MORVEX_TREAT_DELETED;
  } else {
    // A name that holds nothing now: the file examined went elsewhere, and is not deleted.
    changed = errno == posix::kChangedSinceExamined || errno == ENOENT;
  }
  if (!changed) return true;
  outcome = Message(kChanged, MORVEX_RESULT_IO_ERROR);
  return false;
}

posix::FileStamp Engine::ExaminedStamp() const {
  const FileIdentity& opened = reader_.opened();
  return {opened.device, opened.inode, opened.changedNs};
}

FileReplacer::Result Engine::CureFile(int rule, Pacer& pacer) {
  return Cure::File(folder_, name_.c_str(), ExaminedStamp(), reader_.data(), reader_.size(), rule,
                    base_->rules, *matcher_, pacer, [this] { return !reader_.Shrank(); });
}

void Engine::SetCurrentObject(std::string_view path) {
  // The host's timer may read this text at any moment: it stays zero-terminated.
  const size_t n = std::min(path.size(), current_.size() - 1);
  if (n > 0) std::memcpy(current_.data(), path.data(), n);
  current_[n] = '\0';
}

}  // namespace morvex

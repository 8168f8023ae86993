#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/FileReader.h"
#include "morvex/HelperThread.h"
#include "morvex/Matcher.h"
#include "morvex/ObjectVariables.h"
#include "morvex/SlowObjectNote.h"
#include "morvex/YaraLibrary.h"
#include "morvex/archive/ArchiveFormats.h"
#include "morvex/archive/ArchiveLimits.h"
#include "morvex/bases/BaseLoader.h"
#include "morvex/bases/CompiledBase.h"
#include "morvex/bases/RuleSet.h"
#include "morvex/bases/Sha256.h"
#include "morvex/cache/CleanFileCache.h"
#include "morvex/clamav/ClamDatabases.h"
#include "morvex/clamav/ClamScan.h"
#include "morvex/cure/FileReplacer.h"
#include "morvex/morvex.h"

namespace morvex {

class MemberReports;
class Pacer;

// What one ToolsScan call reports, before it is written into the caller's arguments.
struct ScanOutcome {
  uint8_t status = MORVEX_RESULT_NOTHING;
  uint8_t cureCode = MORVEX_CURE_NONE;
  uint8_t treatResult = MORVEX_TREAT_NONE;
  int32_t filesTested = 0;
  // 0 not an archive, 1 an archive, 2 an archive whose own result is not reported.
  int32_t archiveKind = 0;
  // Virus name or message; engine-owned, valid until the next call.
  std::string_view text;
  // Viruses found in archive members, each already reported to the host.
  std::vector<std::string_view> memberViruses;
};

// The detection engine behind the C interface: bases, reader, matcher and cure.
class Engine {
 public:
  static constexpr int32_t kKernelVersion = 100;
  // A file on which the YARA rules or libclamav take this much processor time gets a note
  // naming that part; for the rules, those that cost the time, measured on its first
  // kCostSample bytes.
  static constexpr std::chrono::seconds kSlowObject{3};
  static constexpr size_t kCostSample = 1u << 20;
  static constexpr size_t kSlowRulesNamed = 3;

  explicit Engine(const std::atomic<bool>& stop);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // An engine for another thread: it shares this engine's rules, read-only, and its settings,
  // and has a matcher, a reader and a current object of its own. This engine must not start
  // again while a worker exists. A worker is made and destroyed on the thread that starts this
  // engine (libyara's set-up is not made for threads); it scans on any one thread at a time,
  // and different workers scan at once.
  std::unique_ptr<Engine> NewWorker(const std::atomic<bool>& stop) const;

  // The file of the cache of clean files that the next Start opens, unless the engine's settings
  // file turns the cache off; empty: no cache. A worker uses the cache its engine opened.
  void SetCleanFileCache(std::string file, CleanFileCache::Options options = {}) {
    cacheFile_ = std::move(file);
    cacheOptions_ = options;
  }
  // Null when no cache is in use.
  CleanFileCache* cleanFileCache() const { return cache_.get(); }

  // Loads (or reloads) every base file of the folder and finds the host's callbacks.
  void Start(const std::string& baseFolder);
  // Same, from base texts already in memory.
  void StartWith(const std::vector<BaseText>& bases);

  // One object: examined, and cured or deleted when the action asks and it holds a find. The
  // object is the last name of PATH in the folder open as FOLDER; the rest of PATH only names it
  // (findings, the current object, the rules' variables). With FOLDER < 0 the folder part of
  // PATH is opened for this call, links in it followed as the caller gave it. Every step of the
  // call goes through that one folder: the file is opened by name, never through a link, and is
  // cured or deleted only while its name still holds the file examined ("changed during the
  // scan" otherwise, an I/O error).
  ScanOutcome ScanAt(int folder, std::string_view path, uint8_t action);
  ScanOutcome Scan(std::string_view path, uint8_t action) { return ScanAt(-1, path, action); }
  // Examines bytes already in memory; the fuzz target's way in.
  ScanOutcome ExamineBytes(const uint8_t* data, size_t size);
  // End of one scan from the window: the rules stay, the big buffers go.
  void EndScan();

  // The mode decides which heuristic rules may report (EngineModeLevel).
  void SetMode(uint32_t mode);
  // 0: archives are examined as plain files; anything else: their members are examined too.
  void SetArchiveMode(int32_t archiveMode) { archiveMode_ = archiveMode; }
  const ArchiveLimits& archiveLimits() const { return archiveLimits_; }

  // The engine's settings file in the base folder.
  static constexpr const char* kArchiveLimitsFile = "archive-limits.conf";
  // Its line that turns the cache of clean files off: "clean_file_cache = off".
  static constexpr const char* kCacheSetting = "clean_file_cache";
  // YARA rules and ClamAV signatures.
  int32_t virusesKnown() const;
  // YARA base files and ClamAV database files.
  int32_t filesLoaded() const;
  // The base and database files that did not load at the last start, and why.
  const std::vector<BaseProblem>& baseProblems() const { return problems_; }
  // Engine-owned text naming the object in hand; its address never changes.
  const char* currentObject() const { return current_.data(); }

 private:
  void Install(std::shared_ptr<const CompiledBase> base);
  // The examination of one object, behind the cache of clean files.
  ScanOutcome Examine(uint8_t action, Pacer& pacer);
  void OpenCleanFileCache(const std::string& settingsText,
                          const std::vector<ClamDatabaseFile>& clamFiles);
  void SetCurrentObject(std::string_view path);
  ScanOutcome Report(int rule);
  ScanOutcome Message(std::string text, uint8_t status);
  FileReplacer::Result CureFile(int rule, Pacer& pacer);
  void NoteSlowObject(const ExaminationTimes& took, const std::vector<RuleCost>& costliest);
  // The cure or deletion the call asks for, once the examination found what it needs; false
  // when the call ends without it (stopped, or the file changed: `outcome` says so).
  bool Treat(ScanOutcome& outcome, int rule, bool found, uint8_t action, Pacer& pacer);
  // The file examined, as its name must still show it when it is treated.
  posix::FileStamp ExaminedStamp() const;
  // Walks the archive in the reader's buffer. An examination reports every member to the
  // host; a deletion only looks for a flagged member when the file itself is clean.
  bool WalkArchive(ScanOutcome& outcome, int ownRule, uint8_t action, Pacer& pacer);
  // libclamav over the reader's buffer, and the YARA bases over every object it takes out that
  // the archive walk did not examine already. Its finding joins the file's own (a virus outranks
  // a suspicious finding; the YARA bases' own virus stays); the inner objects' findings are
  // reported as archive members are. True when something was found (for a deletion). took:
  // libclamav's own processor time.
  bool ExamineWithClam(ScanOutcome& outcome, int ownRule, bool membersFlagged, uint8_t action,
                       Pacer& pacer, std::chrono::nanoseconds& took);
  // libclamav's verdict joins the object's own result; true when the object has a find of its
  // own from either matcher.
  bool JoinClamVerdict(ScanOutcome& outcome, ClamVerdict clam, bool yaraFound,
                       MemberReports& reports);
  void LoadClamDatabases(const std::vector<ClamDatabaseFile>& files);

  YaraLibrary yara_;  // first member: released last
  // Shared with the workers, which only read it.
  std::shared_ptr<const CompiledBase> base_;
  std::unique_ptr<Matcher> matcher_;
  // Null without ClamAV databases; shared with the workers, which only read it.
  std::shared_ptr<const ClamDatabases> clam_;
  std::vector<BaseProblem> problems_;
  FileReader reader_;
  const std::atomic<bool>& stop_;
  ExternalProcessMessagesFn processMessages_ = nullptr;
  ExternalIndicateFn indicate_ = nullptr;
  uint32_t mode_ = 0;
  int32_t archiveMode_ = 0;
  ArchiveFormats archiveFormats_;
  ArchiveLimits archiveLimits_;
  OwnerNames owners_;
  std::string path_;
  // The folder of the object in hand and its name there, for the length of one call.
  int folder_ = -1;
  std::string name_;
  std::string message_;
  std::array<char, 4097> current_{};
  // Digests of the objects inside the file that were examined, while libclamav goes over it.
  std::set<Sha256::Digest> examined_;
  std::string clamName_;
  HelperThread clamHelper_;  // libclamav runs here while the calling thread lets the host in
  std::string cacheFile_;
  CleanFileCache::Options cacheOptions_;
  // Shared with the workers; it guards itself.
  std::shared_ptr<CleanFileCache> cache_;
  // The examination in hand passed a finding or a note to the host.
  bool toldHost_ = false;
  // The file it examined, when the examination ran to its end (neither stopped nor cut short)
  // and the file did not change from opening to the end; empty otherwise.
  FileIdentity examinedFile_;
};

}  // namespace morvex

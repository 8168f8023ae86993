#include "vyr32c/ConsoleScan.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/posix/Descriptor.h"
#include "platform/posix/ExaminedFile.h"
#include "platform/posix/SafeOpen.h"
#include "scanner/engine/EngineMode.h"
#include "scanner/scan/FolderChain.h"
#include "vyr32c/WorkerPool.h"

namespace {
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
      archiveMode_(BuildArchiveMode(command.archives)),
      examiner_(NewExaminer([this](int folder, const QByteArray& path, std::uint8_t action,
                                   VirusMarks& marks, ToolsScanIo& io) {
        engine_.ToolsScan(folder, path, action, engineMode_, archiveMode_, marks, io);
      })) {
  const unsigned cores = std::thread::hardware_concurrency();
  StartPool(command.threads > 0 ? command.threads : static_cast<int>(cores > 0 ? cores : 1));
}

ConsoleScan::~ConsoleScan() { FinishPool(); }

ObjectExaminer ConsoleScan::NewExaminer(ObjectExaminer::EngineCall call) {
  return ObjectExaminer(
      std::move(call), [this] { engine_.StopScan(); }, command_, engineMode_, archiveMode_, stop_,
      [this](const QByteArray& path) { Progress(path); });
}

void ConsoleScan::StartPool(int threads) {
  for (int i = 0; i < threads && threads > 1; ++i) {
    std::unique_ptr<EngineWorker> worker = engine_.NewWorker();
    if (!worker) break;
    EngineWorker* w = worker.get();
    workers_.push_back(std::move(worker));
    workerExaminers_.push_back(std::make_unique<ObjectExaminer>(
        NewExaminer([this, w](int folder, const QByteArray& path, std::uint8_t action,
                              VirusMarks& marks, ToolsScanIo& io) {
          w->ToolsScan(folder, path, action, engineMode_, archiveMode_, marks, io);
        })));
  }
  // One worker is no better than the walk's own thread.
  if (workers_.size() < 2) {
    workerExaminers_.clear();
    workers_.clear();
    return;
  }
  std::vector<ObjectExaminer*> examiners;
  for (const auto& examiner : workerExaminers_) examiners.push_back(examiner.get());
  pool_ = std::make_unique<WorkerPool>(
      examiners, [this](ObjectExaminer& examiner) { Collect(examiner); }, stop_);
}

void ConsoleScan::FinishPool() {
  if (pool_) pool_->Finish();
  pool_.reset();
  workerExaminers_.clear();
  workers_.clear();
}

void ConsoleScan::Collect(ObjectExaminer& examiner) {
  ObjectExaminer::Result result = examiner.Take();
  const std::lock_guard<std::mutex> lock(lock_);
  for (const ObjectExaminer::Line& line : result.lines)
    report_.Finding(line.object, line.status, line.action);
  counters_.Files += result.counters.Files;
  counters_.Archives += result.counters.Archives;
  counters_.VirusBodies += result.counters.VirusBodies;
  counters_.Suspicious += result.counters.Suspicious;
  counters_.Disinfected += result.counters.Disinfected;
  counters_.Deleted += result.counters.Deleted;
  unscanned_ += result.unscanned;
  // A virus is counted once in the whole scan, whichever examiner met it first: the number of
  // names marked in any table is the number of new marks one table would have had.
  if (!result.newViruses) return;
  int viruses = 0;
  for (size_t i = 0; i < marks_.size(); ++i) {
    marks_[i] |= examiner.Marks()[i];
    viruses += std::popcount(marks_[i]);
  }
  counters_.Viruses = viruses;
}

void ConsoleScan::Progress(const QByteArray& path) {
  const std::lock_guard<std::mutex> lock(lock_);
  report_.Progress(counters_, path);
}

bool ConsoleScan::ScanFolder(const QByteArray& folder) {
  const bool opened = Walk(folder);
  FinishPool();
  return opened;
}

bool ConsoleScan::Walk(const QByteArray& folder) {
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
    if (ScanFolderFiles(chain, path, &inner)) {
      const std::lock_guard<std::mutex> lock(lock_);
      ++counters_.Folders;
    }
    stack.push_back({path.size(), std::move(inner), 0});
  }
  return true;
}

void ConsoleScan::CouldNotList(const QByteArray& folder, int error) {
  const std::lock_guard<std::mutex> lock(lock_);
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
  WorkerPool::Folder shared;  // the folder's descriptor for the pool, once a file needs it
  for (const FolderEntry& e : entries) {
    if (stop_.load()) return listed;
    const QByteArray path = folder + e.name;
    if (e.isFolder) {
      if (subfolders && e.device == walkDevice_) subfolders->push_back(e.name);
      continue;
    }
    if (chooser_.Chosen(fd, e)) {
      if (pool_ && !shared) shared = pool_->ShareFolder(fd);
      if (shared) {
        pool_->Submit({path, shared});
      } else {
        examiner_.Examine(fd, path);
        Collect(examiner_);
      }
    }
    Progress(path);
  }
  return listed;
}

void ConsoleScan::ScanFile(const QByteArray& path) {
  // A file named by the user: its folder is taken as the path gives it, once, and the file is
  // examined and treated there (the engine opens it for each call when it cannot be opened here).
  std::string name;
  const posix::Descriptor folder(posix::OpenFolderOf(path.toStdString(), name));
  examiner_.Examine(folder.get(), path);
  Collect(examiner_);
  FinishPool();
  Progress(path);
}

void ConsoleScan::ExternalIndicate(const QByteArray& objectName, const QByteArray& message,
                                   bool isSuspicious, bool isInfected) {
  examiner_.ExternalIndicate(objectName, message, isSuspicious, isInfected);
}

void ConsoleScan::ExternalProcessMessages() { examiner_.ExternalProcessMessages(); }

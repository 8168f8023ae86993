// Workers: several threads examine and cure at once over the started engine's rules, each with a
// worker of its own, and every object gives what the started engine alone gives it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bases/samples/DemoSamples.h"
#include "support/ArchiveMaker.h"
#include "support/TestFolders.h"
#include "tests/morvex/LargeInfected.h"
#include "tests/morvex/StartedEngine.h"

namespace morvextest {
namespace {

// What a worker gives for one object, with the worker's own marks and count.
struct WorkerRun {
  WorkerScanAtFn scan;
  MorvexWorker* worker;
  std::array<uint8_t, MORVEX_MARKS_BYTES> marks{};
  int32_t virusCount = 0;
  MvString name{0, nullptr};

  ScanResult Scan(const std::string& path, uint8_t action, uint32_t mode, int32_t archiveMode) {
    MvString objectPath{static_cast<int32_t>(path.size()), const_cast<char*>(path.data())};
    uint8_t skipReport = 0, cureCode = 0, status = 0, treat = 0;
    ScanResult result;
    scan(worker, -1, objectPath, action, mode, archiveMode, marks.data(), virusCount, &skipReport, &name,
         &cureCode, marks.data(), &status, &virusCount, &treat, &result.archiveKind, &result.filesTested);
    result.status = status;
    result.cureCode = cureCode;
    result.treatResult = treat;
    if (name.data) result.name.assign(name.data, static_cast<size_t>(name.length));
    return result;
  }
  ~WorkerRun() { std::free(name.data); }
};

std::string Describe(const ScanResult& r) {
  return std::to_string(r.status) + " " + r.name + " cure=" + std::to_string(r.cureCode) +
         " treat=" + std::to_string(r.treatResult) + " archive=" + std::to_string(r.archiveKind) +
         " files=" + std::to_string(r.filesTested);
}

class MorvexWorkers : public StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    ASSERT_NE(engine->workerCreate, nullptr);
    ASSERT_NE(engine->workerScan, nullptr);
    ASSERT_NE(engine->workerDestroy, nullptr);
  }
};

TEST_F(MorvexWorkers, ThreadsExamineAndCureAtOnceAsOneEngineDoes) {
  const std::string host = vyrdemo::DemoHost();
  const std::string kinds[] = {
      vyrdemo::EicarTestFile(),
      vyrdemo::InfectAppended(host),
      vyrdemo::InfectPrepended(host),
      host,
      vyrdemo::CleanText(),
      vyrtest::MakeArchive({"zip"}, {{"a/readme.txt", "nothing"}, {"b/eicar.com", vyrdemo::EicarTestFile()}}),
      std::string(3 << 20, 'x') + vyrdemo::EicarTestFile(),
  };
  std::vector<std::string> paths;
  for (int i = 0; i < 42; ++i)
    paths.push_back(Put("object-" + std::to_string(i), kinds[i % std::size(kinds)]));
  std::vector<std::string> expected;
  for (const std::string& path : paths) expected.push_back(Describe(engine->Scan(path)));

  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<WorkerRun>> runs;
  for (int t = 0; t < kThreads; ++t) {
    MorvexWorker* worker = engine->workerCreate();
    ASSERT_NE(worker, nullptr);
    runs.push_back(std::make_unique<WorkerRun>(WorkerRun{engine->workerScan, worker}));
  }
  // Every thread examines every object, each starting at another one, then cures its own copies
  // of the appended infection.
  std::vector<std::vector<std::string>> found(kThreads);
  std::vector<std::string> cured(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      WorkerRun& run = *runs[static_cast<size_t>(t)];
      found[static_cast<size_t>(t)].resize(paths.size());
      for (size_t n = 0; n < paths.size(); ++n) {
        const size_t i = (n + static_cast<size_t>(t) * 11) % paths.size();
        found[static_cast<size_t>(t)][i] =
            Describe(run.Scan(paths[i], MORVEX_ACTION_EXAMINE, engine->engineMode, engine->archiveMode));
      }
      const std::string copy = dir + "/cure-" + std::to_string(t);
      vyrtest::WriteFile(copy, kinds[1]);
      cured[static_cast<size_t>(t)] =
          Describe(run.Scan(copy, MORVEX_ACTION_CURE, engine->engineMode, engine->archiveMode));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(found[static_cast<size_t>(t)], expected);
    EXPECT_EQ(cured[static_cast<size_t>(t)], "2 Demo.Append cure=1 treat=1 archive=0 files=1");
    EXPECT_EQ(vyrtest::ReadFile(dir + "/cure-" + std::to_string(t)), host);
    // The three viruses of the kinds, each counted once in the worker's own marks.
    EXPECT_EQ(runs[static_cast<size_t>(t)]->virusCount, 3);
    engine->workerDestroy(runs[static_cast<size_t>(t)]->worker);
  }
}

// Which of the test's workers the calling thread is; -1 on any other thread.
thread_local int t_worker = -1;

// Two workers each examine a large file, and both files are cut short while both examinations are
// held in a call to the host with their files mapped (the mappings that libyara reads may then be
// guarded at once): both calls say so, and the process goes on. A worker may end without such a
// call once its file is mapped; that round proves nothing and is run again. (A file cut while it
// is still read is examined as it is then, so holding a worker before its mapping proves nothing.)
TEST_F(MorvexWorkers, FilesCutShortUnderTwoWorkersAtOnceAreErrors) {
  const off_t size = off_t{96} << 20;
  std::vector<std::unique_ptr<WorkerRun>> runs;
  for (int i = 0; i < 2; ++i) {
    MorvexWorker* worker = engine->workerCreate();
    ASSERT_NE(worker, nullptr);
    runs.push_back(std::make_unique<WorkerRun>(WorkerRun{engine->workerScan, worker}));
  }
  bool caught = false;
  for (int round = 0; round < 5 && !caught; ++round) {
    const std::string files[] = {MakeSparse(dir, "first-" + std::to_string(round), size),
                                 MakeSparse(dir, "second-" + std::to_string(round), size)};
    std::atomic<bool> ready[2] = {false, false}, done[2] = {false, false}, cut{false};
    onProcessMessages = [&] {
      const int w = t_worker;
      if (w < 0 || cut.load() || !Mapped(files[w])) return;
      ready[w] = true;
      // Held here until the other is held too (then the files are cut) or has ended.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!cut.load() && !ready[1 - w].load() && !done[1 - w].load() &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ready[1 - w].load() && !cut.exchange(true)) {
        for (const std::string& file : files) EXPECT_EQ(truncate(file.c_str(), 4096), 0);
      }
    };
    std::string outcome[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        t_worker = i;
        const ScanResult r = runs[static_cast<size_t>(i)]->Scan(
            files[i], MORVEX_ACTION_EXAMINE, engine->engineMode, engine->archiveMode);
        outcome[i] = std::to_string(r.status) + " " + r.name;
        done[i] = true;
      });
    for (std::thread& thread : threads) thread.join();
    onProcessMessages = nullptr;
    caught = cut.load();
    if (!caught) continue;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(outcome[i], "3 The file was cut short while it was examined");
    }
  }
  EXPECT_TRUE(caught) << "in no round were both examinations held with their files mapped";
  for (const auto& run : runs) engine->workerDestroy(run->worker);
}

// A stop is meant for every call in progress: a call that another worker begins right after it
// forgets only a stop of its own engine's, and does not clear the stop meant for the others.
TEST_F(MorvexWorkers, AStopReachesEveryWorkerWhateverBeginsAfterIt) {
  MorvexWorker* busy = engine->workerCreate();
  MorvexWorker* next = engine->workerCreate();
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(next, nullptr);
  WorkerRun busyRun{engine->workerScan, busy};
  WorkerRun nextRun{engine->workerScan, next};
  const std::string large = MakeLargeInfected(dir, off_t{128} << 20);
  const std::string small = Put("small", vyrdemo::CleanText());

  std::atomic<bool> held{false}, release{false};
  onProcessMessages = [&] {
    if (t_worker != 0 || held.exchange(true)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!release.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ScanResult busyResult;
  std::thread worker([&] {
    t_worker = 0;
    busyResult = busyRun.Scan(large, MORVEX_ACTION_EXAMINE, engine->engineMode, engine->archiveMode);
  });
  while (!held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  engine->stopScan();
  const ScanResult nextResult =
      nextRun.Scan(small, MORVEX_ACTION_EXAMINE, engine->engineMode, engine->archiveMode);
  release = true;
  worker.join();
  onProcessMessages = nullptr;
  EXPECT_EQ(nextResult.filesTested, 1) << "a call begun after the stop runs";
  EXPECT_EQ(busyResult.status, MORVEX_RESULT_NOTHING) << Describe(busyResult);
  EXPECT_EQ(busyResult.filesTested, 0) << "the busy worker's call was stopped";
  engine->workerDestroy(busy);
  engine->workerDestroy(next);
}

}  // namespace
}  // namespace morvextest

// The scheduler's idle cost: one tick of the runner over a task file of 100 tasks, read afresh
// as every tick reads it. No task is due, as in nearly every second of the program's life.
// And over junk task files (200,000 sections; one 100 MB line): the tick now, beside one
// unbounded read of the same file, which is what every tick did before it kept its copy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ProfileFile.h"

#include "scheduler/core/TaskRunner.h"

namespace {

class FixedClock : public Clock {
 public:
  std::int64_t MonotonicMs() const override { return 0; }
  QDateTime Now() const override { return QDateTime(QDate(2021, 3, 10), QTime(3, 17, 42)); }
};

class NoLauncher : public ProgramLauncher {
 public:
  Result Start(const QByteArray&, const QList<QByteArray>&, const QByteArray&) override {
    return {false, "benchmark"};
  }
};

class NoReport : public ReportView {
 public:
  void ClearReport() override {}
  void AppendReportLine(const QString&) override {}
};

class NoSounds : public SoundEventPlayer {
 public:
  void PlaySoundEvent(SoundEvent) override {}
};

std::string TaskFile(int tasks) {
  std::string text = "[Main]\r\nLanguage=2\r\nAll=" + std::to_string(tasks) + "\r\nSound=1\r\nStart=1\r\n";
  for (int n = 1; n <= tasks; ++n) {
    const int type = 1 + n % 3;
    text += "[" + std::to_string(n) + "]\r\nCurrent_status=" + std::to_string(n % 5 ? 1 : 0) +
            "\r\nName=Task number " + std::to_string(n) + "\r\n";
    text += type == 1 ? "Date=0\r\n" : type == 2 ? "Week=3\r\n" : "Day=15\r\n";
    text += "Type=" + std::to_string(type) + "\r\nTime=" + std::to_string(n % 24) + ":" +
            std::to_string(10 + n % 50) +
            "\r\nStart=05.03.2001\r\nPath=/home/user/Documents/folder " + std::to_string(n) +
            "\r\nParam=/ALL /CC /AR  /R /H0\r\nLast_Run=09.03.2021\r\nStatus=1\r\n";
  }
  return text;
}

// Ticks the runner over the task file in FOLDER for as long as the benchmark wants.
void TickAtWill(benchmark::State& state, const std::string& folder) {
  FixedClock clock;
  const UserFormats formats{QLocale(QStringLiteral("ru_RU"))};
  TaskStore store(folder + "/vyr32_sched.ini", clock, formats);
  TaskList list(store);
  SchedulerLog log(clock, formats);
  const ConsoleScanner scanner(QByteArray::fromStdString(folder));
  NoLauncher launcher;
  NoSounds sounds;
  NoReport report;
  SchedulerState schedulerState;
  TaskRunner runner(TaskRunnerPorts{store, list, log, scanner, launcher, clock, formats, sounds, report,
                                    schedulerState, QByteArray::fromStdString(folder), 1});
  for (auto _ : state) runner.CheckDueTasks();
}

void BM_TickOverTasks(benchmark::State& state) {
  char pattern[] = "/tmp/vyrbenchXXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::filesystem::create_directory(folder + "/log");
  std::ofstream(folder + "/vyr32_sched.ini", std::ios::binary) << TaskFile(static_cast<int>(state.range(0)));

  TickAtWill(state, folder);
  state.SetLabel("tasks in the file");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TickOverTasks)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 0: 200,000 empty task sections and a count to match; 1: one line of 100 MB.
std::string JunkFile(int kind) {
  std::string text = "[Main]\r\nAll=200000\r\n";
  if (kind == 0) {
    for (int n = 1; n <= 200000; ++n) text += "[" + std::to_string(n) + "]\r\nName=x\r\n";
  } else {
    text += "Junk=" + std::string(100u << 20, 'x') + "\r\n";
  }
  return text;
}

std::string WriteJunk(int kind) {
  char pattern[] = "/tmp/vyrbenchXXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::filesystem::create_directory(folder + "/log");
  std::ofstream(folder + "/vyr32_sched.ini", std::ios::binary) << JunkFile(kind);
  // A file changed within the last 2 s is read again at every tick; the steady state is later.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  return folder;
}

void BM_TickOverJunk(benchmark::State& state) {
  const std::string folder = WriteJunk(static_cast<int>(state.range(0)));
  TickAtWill(state, folder);
  state.SetLabel(state.range(0) == 0 ? "200,000 sections" : "one 100 MB line");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TickOverJunk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_UnboundedReadOfJunk(benchmark::State& state) {
  const std::string folder = WriteJunk(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ProfileSnapshot::Read(folder + "/vyr32_sched.ini"));
  state.SetLabel(state.range(0) == 0 ? "200,000 sections" : "one 100 MB line");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UnboundedReadOfJunk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

/*
 * Sets up a temporary program folder with a log folder and a console scanner that exits 0, then
 * wires a fake clock, ru_RU formats, the task file store, the task list, the log and the recording
 * ports into a TaskRunner. The members are initialised in declaration order, and store uses clock
 * and formats while list uses store, so that order must be kept. The runner is built last, in the
 * constructor body, once the folder contents exist.
 */
#pragma once

#include <filesystem>
#include <memory>

#include "scheduler/core/TaskRunner.h"
#include "support/TestFolders.h"
#include "tests/scheduler/SchedulerFakes.h"

// A program folder with its log folder and an intact stand-in for the console scanner, and a
// runner over it with recording ports.
struct RunnerRig {
  explicit RunnerRig(QDateTime now, QLocale locale = QLocale(QStringLiteral("ru_RU")))
      : folder(vyrtest::MakeTempDir()),
        clock(std::move(now)),
        formats(std::move(locale)),
        store(folder + "/vyr32_sched.ini", clock, formats),
        list(store),
        log(clock, formats),
        scanner(QByteArray::fromStdString(folder)) {
    // SchedulerLog writes nothing without this folder, so it must exist before the runner logs.
    std::filesystem::create_directory(folder + "/log");
    // This installs the program together with a matching digest file. A test that needs a
    // different scanner calls InstallScanner again.
    InstallScanner("#!/bin/sh\nexit 0\n");
    runner = std::make_unique<TaskRunner>(TaskRunnerPorts{store, list, log, scanner, launcher, clock,
                                                          formats, sounds, report, state,
                                                          QByteArray::fromStdString(folder), 4321});
  }

  void InstallScanner(const std::string& program) { InstallConsoleScanner(folder, program); }
  std::string SystemLog() const { return vyrtest::ReadFile(folder + "/log/system.log"); }
  // This reads the task file back from disk, so it shows what the store actually wrote.
  ProfileSnapshot File() const { return ProfileSnapshot::Read(store.Path()); }

  std::string folder;
  FakeClock clock;
  UserFormats formats;
  TaskStore store;
  TaskList list;
  SchedulerLog log;
  ConsoleScanner scanner;
  RecordingLauncher launcher;
  RecordingSounds sounds;
  RecordingReport report;
  SchedulerState state;
  std::unique_ptr<TaskRunner> runner;
};

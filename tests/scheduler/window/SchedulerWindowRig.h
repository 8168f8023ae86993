#pragma once

#include <QAction>
#include <QTest>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "scheduler/window/SchedulerProgram.h"
#include "support/ScriptedFileDialogs.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolders.h"
#include "tests/scheduler/SchedulerFakes.h"

// A program folder with an intact stand-in console scanner, the scheduler program over it with
// recording services, and ways to reach the window's controls by their names.
struct SchedulerWindowRig {
  explicit SchedulerWindowRig(QLocale locale = QLocale(QStringLiteral("ru_RU")))
      : folder(vyrtest::MakeTempDir()),
        clock(QDateTime(QDate(2021, 3, 10), QTime(3, 7, 9))),
        formats(std::move(locale)),
        registry(QByteArray::fromStdString(folder)) {
    std::filesystem::create_directory(folder + "/log");
    InstallConsoleScanner(folder, "#!/bin/sh\nexit 0\n");
    static quint64 handles = 0;
    services.folder = ProgramFolder(QByteArray::fromStdString(folder));
    services.programPath = QByteArray::fromStdString(folder + "/scheduler");
    services.handle = static_cast<quint64>(QCoreApplication::applicationPid()) * 100 + ++handles;
    services.clock = &clock;
    services.formats = &formats;
    services.launcher = &launcher;
    services.prompts = &prompts;
    services.dialogs = &dialogs;
    services.sounds = &sounds;
    services.loadSoundScheme = [this] { ++schemeLoads; };
    services.registry = &registry;
    services.shell = &shell;
    services.tray = &tray;
  }

  std::string TaskFilePath() const { return folder + "/vyr32_sched.ini"; }
  void WriteTasks(const std::string& text) const { vyrtest::WriteFile(TaskFilePath(), vyrtest::Crlf(text)); }
  ProfileSnapshot TaskFile() const { return ProfileSnapshot::Read(TaskFilePath()); }
  // The system log's time stamp at the rig's clock.
  std::string Stamp() const {
    return (formats.FormatShortDate(clock.Now().date()) + QLatin1Char(' ') +
            formats.FormatLongTime(clock.Now().time()))
        .toStdString();
  }
  std::string SystemLog() const { return vyrtest::ReadFile(folder + "/log/system.log"); }

  // Starts the program; it comes up in the tray. `bringUp` also brings the window up once.
  sched::SchedulerProgram& Start(bool bringUp = true) {
    program = std::make_unique<sched::SchedulerProgram>(services);
    EXPECT_TRUE(program->Start());
    if (bringUp) form().RxTrayIcon1DblClick();
    return *program;
  }
  sched::TMainForm& form() { return program->Form(); }

  template <typename T = QWidget>
  T* Find(const char* name) {
    T* found = form().findChild<T*>(QString::fromLatin1(name));
    // Ends the test here rather than in a crash on the null pointer.
    if (!found) throw std::runtime_error(std::string("no widget of that type named ") + name);
    return found;
  }
  QAction* Action(const char* name) { return Find<QAction>(name); }

  std::string folder;
  FakeClock clock;
  UserFormats formats;
  RecordingLauncher launcher;
  ScriptedPrompts prompts;
  ScriptedFileDialogs dialogs;
  RecordingSounds sounds;
  IniRegistry registry;
  RecordingShell shell;
  RecordingTray tray;
  int schemeLoads = 0;
  sched::SchedulerServices services;
  std::unique_ptr<sched::SchedulerProgram> program;
};

// Three tasks in the forms the list renders: daily every 3 days, weekly Sunday (disabled),
// monthly on the 15th with an unknown status.
inline std::string ThreeTasks(int language = 1) {
  return "[Main]\nLanguage=" + std::to_string(language) +
         "\nAll=3\nSound=1\nStart=1\n"
         "[1]\nCurrent_status=1\nName=Daily\nDate=3\nType=1\nTime=10:00\nStart=01.03.2021\n"
         "Path=/data\nParam=/ALL /CC /AR  /R /H0\nLast_Run=09.03.2021\n"
         "[2]\nCurrent_status=0\nName=Weekly\nWeek=7\nType=2\nTime=11:30\nStart=02.03.2021\n"
         "Path=/home\nParam=/EXE  /R /H0\nLast_Run=07.11.1997\n"
         "[3]\nCurrent_status=2\nName=Monthly\nDay=15\nType=3\nTime=23:59\nStart=03.03.2021\n"
         "Path=/srv\nParam=/CLE /CU  /R /H0\nLast_Run=07.11.1997\n";
}

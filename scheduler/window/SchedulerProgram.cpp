/*
 * Assembles the scheduler and runs its event loop. RunScheduler stops early on a kernel other than
 * Linux or when another instance holds the guard. It then builds the platform services on its own
 * stack, collects them in SchedulerServices and constructs SchedulerProgram from them. The
 * constructor creates the store, the list, the log, the scanner and the window, then the runner,
 * which reports into the window. Start must run before the event loop: it creates the window,
 * reads the list, listens for task report notices and starts the runner.
 */
#include "scheduler/window/SchedulerProgram.h"

#include <QApplication>
#include <QSessionManager>
#include <QSysInfo>

#include "common/CanberraPlayer.h"
#include "platform/FileDialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/MessageBoxPrompts.h"
#include "platform/SessionEndSignal.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"
#include "platform/VyrApplication.h"

namespace sched {

SchedulerProgram::SchedulerProgram(const SchedulerServices& services)
    : services_(services),
      store_(services.folder.File(TaskStore::kFileName).toStdString(), *services.clock,
             *services.formats),
      list_(store_),
      log_(*services.clock, *services.formats),
      scanner_(services.folder.Path()),
      form_(std::make_unique<TMainForm>(services_, SchedulerCore{store_, list_, log_, scanner_, state_})) {
  // The runner is built after the window because the window is its report view. The window only
  // gets the runner afterwards, through SetRunner.
  runner_ = std::make_unique<TaskRunner>(TaskRunnerPorts{
      store_, list_, log_, scanner_, *services.launcher, *services.clock, *services.formats,
      *services.sounds, *form_, state_, services.folder.Path(), services.handle});
  form_->SetRunner(*runner_);
  // A scanner's notice carries a task number. ShowTaskReport throws when the log cannot be read,
  // so the call goes through Guarded.
  connect(&notices_, &TaskNoticeServer::NoticeReceived, this,
          [this](int n) { Guarded([this, n] { runner_->ShowTaskReport(n); })(); });
  connect(form_.get(), &TMainForm::Ended, this, &SchedulerProgram::Ended);
}

SchedulerProgram::~SchedulerProgram() = default;

bool SchedulerProgram::Start() {
  // When the window cannot be created, the event loop never runs and RunScheduler returns 1.
  if (!form_->FormCreate()) return false;
  // The list is read at once, so that a scanner's notice finds its task while the window
  // still waits in the tray.
  Guarded([this] { list_.Reload(); })();
  // A failed listen is only reported. The runner still starts, but task reports never arrive.
  if (!notices_.Listen(services_.handle))
    services_.prompts->ShowError(sched::Caption(), QStringLiteral("The task report notices cannot be received: ") +
                                             notices_.Problem());
  Guarded([this] { runner_->Start(); })();
  form_->ShowInTray();
  return true;
}

int RunScheduler(int argc, char** argv) {
  VyrApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("scheduler"));
  app.SetTitle(sched::Caption());
  // The program lives in the tray: a hidden window closing must not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  // The platform family the scheduler supports.
  if (QSysInfo::kernelType() != QLatin1String("linux")) return 0;

  SingleInstance guard(QStringLiteral("scheduler"));
  if (!guard.Acquire()) return 0;

  MessageBoxPrompts prompts;
  app.SetErrorPrompts(&prompts);
  QtFileDialogs dialogs;
  DesktopShellOpen shell;
  SystemClock clock;
  const UserFormats formats;
  DetachedLauncher launcher;
  SchemeSoundPlayer sounds;
  sounds.SetFlagsForAll(SoundFlagSet::B);
  SystemTrayIcon tray;

  SchedulerServices services;
  IniRegistry registry(services.folder.Path());
  services.programPath = ProgramFolder::ExecutablePath();
  // The process id is the handle scanners use to address this instance, and the one notices_
  // listens on.
  services.handle = static_cast<quint64>(QCoreApplication::applicationPid());
  services.clock = &clock;
  services.formats = &formats;
  services.launcher = &launcher;
  services.prompts = &prompts;
  services.dialogs = &dialogs;
  services.sounds = &sounds;
  // sounds and registry are declared before program, so they outlive it and the references the
  // lambda holds.
  services.loadSoundScheme = [&sounds, &registry] { sounds.LoadScheme(registry); };
  services.registry = &registry;
  services.shell = &shell;
  services.tray = &tray;

  SchedulerProgram program(services);
  prompts.SetParent(&program.Form());
  dialogs.SetParent(&program.Form());
  if (!program.Start()) return 1;
  // A second launch that finds the guard taken asks this instance to act as if its tray icon had
  // been double-clicked.
  QObject::connect(&guard, &SingleInstance::ActivationRequested, &program.Form(),
                   Guarded([&program] { program.Form().RxTrayIcon1DblClick(); }));
  // The end of the desktop session ends the program without the question: asked by a session
  // manager, or told by a signal.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &program.Form(),
                   [&program](QSessionManager&) { program.Form().EndSession(); });
  SessionEndSignal sessionEnd;
  QObject::connect(&sessionEnd, &SessionEndSignal::Received, &program.Form(),
                   Guarded([&program] { program.Form().EndSession(); }));
  // The window's end becomes an exit of the event loop with code 0.
  QObject::connect(&program, &SchedulerProgram::Ended, &app, [] { QCoreApplication::exit(0); });
  return app.exec();
}

}  // namespace sched

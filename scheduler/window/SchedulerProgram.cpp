#include "scheduler/window/SchedulerProgram.h"

#include <QApplication>
#include <QStyle>
#include <QSysInfo>

#include "common/CanberraPlayer.h"
#include "platform/HandlerGuard.h"
#include "platform/MessageBoxPrompts.h"
#include "platform/SingleInstance.h"
#include "platform/VyrApplication.h"
#include "scheduler/core/Autostart.h"

namespace {

const QString kTitle = QStringLiteral("Scheduler for VYR");
constexpr char kDefective[] = "Vyr32c.exe - is defective";

}  // namespace

SchedulerProgram::SchedulerProgram(const SchedulerServices& services)
    : services_(services),
      form_(std::make_unique<TMainForm>()),
      store_(services.folder.File(TaskStore::kFileName).toStdString(), *services.clock,
             *services.formats),
      list_(store_),
      log_(*services.clock, *services.formats),
      scanner_(services.folder.Path()) {
  runner_ = std::make_unique<TaskRunner>(TaskRunnerPorts{
      store_, list_, log_, scanner_, *services.launcher, *services.clock, *services.formats,
      *services.sounds, *form_, state_, services.folder.Path(), services.handle});
  connect(&notices_, &TaskNoticeServer::NoticeReceived, this,
          [this](int n) { Guarded([this, n] { runner_->ShowTaskReport(n); })(); });
  connect(form_.get(), &TMainForm::CloseRequested, this, Guarded([this] { End(); }));
  if (services_.tray) services_.tray->onActivated = Guarded([this] { form_->BringForward(); });
}

SchedulerProgram::~SchedulerProgram() = default;

bool SchedulerProgram::Start() {
  const QByteArray systemLog = SchedulerLog::SystemLogPath(services_.folder.Path());
  if (scanner_.Defect()) {
    log_.SetLogFile(systemLog);
    log_.SetTimeStamp(true);
    log_.WriteLogLine(kDefective);
    log_.SetTimeStamp(false);
    services_.prompts->ShowError(kTitle, QString::fromLatin1(kDefective));
    return false;
  }
  // A task file that cannot be written is told once; the program goes on with what it read.
  MainSettings settings;
  try {
    settings = store_.ReadMainSettings();
  } catch (const TaskStoreError& e) {
    services_.prompts->ShowError(kTitle, QString::fromLocal8Bit(e.what()));
  }
  try {
    SyncAutostart(*services_.registry, settings.startWithWindows, services_.programPath);
  } catch (const std::exception& e) {
    services_.prompts->ShowError(kTitle, QString::fromLocal8Bit(e.what()));
  }
  log_.SetLogFile(systemLog);
  log_.WriteLogLine("Scheduler started");
  state_.soundOn = settings.soundOn;
  state_.language = settings.language.value_or(Languages::English);

  Guarded([this] { list_.Reload(); })();
  if (!notices_.Listen(services_.handle))
    services_.prompts->ShowError(kTitle, QStringLiteral("The task report notices cannot be received: ") +
                                             TaskNoticeServer::SocketPath(services_.handle));
  Guarded([this] { runner_->Start(); })();
  ShowFirstTime();
  return true;
}

void SchedulerProgram::ShowFirstTime() {
  // The program lives in the tray; without one it stays reachable on the taskbar.
  if (services_.tray && services_.tray->IsAvailable()) {
    services_.tray->Show(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    return;
  }
  form_->showMinimized();
}

void SchedulerProgram::End() {
  runner_->Stop();
  log_.SetLogFile(SchedulerLog::SystemLogPath(services_.folder.Path()));
  log_.WriteLogLine("Scheduler stoped");
  if (state_.soundOn) services_.sounds->PlaySoundEvent(SoundEvent::Exit);
  emit Ended();
}

int RunScheduler(int argc, char** argv) {
  VyrApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("scheduler"));
  QApplication::setApplicationDisplayName(kTitle);
  // The platform family the scheduler supports.
  if (QSysInfo::kernelType() != QLatin1String("linux")) return 0;

  SingleInstance guard(QStringLiteral("scheduler"));
  if (!guard.Acquire()) return 0;

  MessageBoxPrompts prompts;
  app.SetErrorPrompts(&prompts);
  SystemClock clock;
  const UserFormats formats;
  DetachedLauncher launcher;
  SchemeSoundPlayer sounds;
  sounds.SetFlagsForAll(SoundFlagSet::B);
  SystemTrayIcon tray;

  SchedulerServices services;
  IniRegistry registry(services.folder.Path());
  sounds.LoadScheme(registry);
  services.programPath = ProgramFolder::ExecutablePath();
  services.handle = static_cast<quint64>(QCoreApplication::applicationPid());
  services.clock = &clock;
  services.formats = &formats;
  services.launcher = &launcher;
  services.prompts = &prompts;
  services.sounds = &sounds;
  services.registry = &registry;
  services.tray = &tray;

  SchedulerProgram program(services);
  prompts.SetParent(&program.Form());
  if (!program.Start()) return 1;
  QObject::connect(&guard, &SingleInstance::ActivationRequested, &program.Form(),
                   [&program] { program.Form().BringForward(); });
  QObject::connect(&program, &SchedulerProgram::Ended, &app, [] { QCoreApplication::exit(0); });
  return app.exec();
}

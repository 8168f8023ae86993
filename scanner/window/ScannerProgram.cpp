/*
 * Builds and runs the scanner. RunScanner starts the application and gives way to a copy already
 * running. It then creates each real platform service as a local, fills ScannerServices with
 * pointers to them and builds ScannerProgram, whose core and main window use those services.
 * Because the services are declared before the program, the program is destroyed before them. The
 * window's ProcessEnded signal ends the event loop.
 */
#include "scanner/window/ScannerProgram.h"

#include "common/CanberraPlayer.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxPrompts.h"
#include "platform/ProcessTable.h"
#include "platform/ProgramLauncher.h"
#include "platform/ShellOpen.h"
#include "platform/TrayIcon.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/VyrApplication.h"
#include "scanner/engine/EngineLibrary.h"
#include "scanner/window/ScannerCaption.h"
#include "scanner/window/TMainForm.h"

namespace scanner {

// texts_ is declared before core_, and core_ before form_, so each reference passed here names an
// object already built. form_ is destroyed first, while core_ still exists for the window's
// destructor.
ScannerProgram::ScannerProgram(const ScannerServices& services)
    : core_(services, texts_), form_(std::make_unique<TMainForm>(services, core_, texts_)) {}

// Defined here, where TMainForm is a complete type, because unique_ptr must be able to delete it.
ScannerProgram::~ScannerProgram() = default;

int RunScanner(int argc, char** argv) {
  VyrApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vyr32"));
  app.SetTitle(ScannerCaption());

  // A second copy asks the first to come forward and ends before showing anything.
  SingleInstance guard(QStringLiteral("vyr32"));
  if (!guard.Acquire()) return 0;

  MessageBoxPrompts prompts;
  QtFileDialogs dialogs;
  app.SetErrorPrompts(&prompts);
  EngineLibrary engine;
  SystemVolumes volumes;
  SystemSession session;
  QtEventPump events;
  SystemClock clock;
  SystemProcessTable processes;
  DesktopShellOpen shell;
  DetachedLauncher launcher;
  SchemeSoundPlayer sounds;
  SystemTrayIcon tray;

  ScannerServices services;
  IniRegistry registry(services.folder.Path());
  services.engine = &engine;
  // The folder is captured by value, so the loader keeps its own copy of the program folder.
  services.loadEngine = [&engine, folder = services.folder] {
    return engine.Load(folder.File(EngineLibrary::kFileName));
  };
  services.prompts = &prompts;
  services.dialogs = &dialogs;
  services.volumes = &volumes;
  services.session = &session;
  services.events = &events;
  services.clock = &clock;
  services.processes = &processes;
  services.shell = &shell;
  services.launcher = &launcher;
  services.sounds = &sounds;
  services.loadSoundScheme = [&sounds, &registry] { sounds.LoadScheme(registry); };
  services.tray = &tray;
  services.registry = &registry;
  // Arguments are kept as raw bytes, with no conversion to QString.
  for (int i = 1; i < argc; ++i) services.arguments.append(QByteArray(argv[i]));

  ScannerProgram program(services);
  TMainForm& form = program.Form();
  prompts.SetParent(&form);
  dialogs.SetParent(&form);
  QObject::connect(&guard, &SingleInstance::ActivationRequested, &form, [&form] {
    if (form.isMinimized()) form.showNormal();
    form.show();
    form.raise();
    form.activateWindow();
  });
  QObject::connect(&form, &TMainForm::ProcessEnded, &app, [] { QCoreApplication::exit(0); });
  form.show();
  return app.exec();
}

}  // namespace scanner

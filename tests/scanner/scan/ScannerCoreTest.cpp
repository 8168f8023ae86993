/*
 * Tests the scanner core, which loads the detection engine, builds its scan driver once window
 * ports are attached, and points the engine's callbacks at that driver. CoreRig fakes every
 * service the core takes when it is built, and keeps the view, findings, object list and infection
 * ports apart so a test can attach them through Attach. The first test's order is Attach, then
 * StartEngine, then scans through Driver(). After that it calls DetachPorts, which clears the
 * callback host and makes Driver() throw, and finally StopEngine. The engine is unloaded only if
 * it was loaded.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <stdexcept>

#include "platform/Registry.h"
#include "scanner/FakeEngine.h"
#include "scanner/ScanFakes.h"
#include "scanner/engine/EngineCallbacks.h"
#include "scanner/scan/ScanDriver.h"
#include "scanner/scan/ScannerCore.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolders.h"

namespace {
// The core over fakes, with its ports faked as the window would give them.
struct CoreRig {
  // Each rig gets its own temporary folder; the INI registry and the report file both live under
  // it.
  QByteArray folder = QByteArray::fromStdString(vyrtest::MakeTempDir());
  FakeEngine engine;
  QString loadError;
  ScriptedPrompts prompts;
  RecordingSounds sounds;
  MapVolumes volumes;
  CountingSession session;
  ScriptedPump pump;
  SteppingClock clock;
  ListedProcesses processes;
  IniRegistry registry{folder};
  EnglishTexts texts;
  // Services() reads the members declared above, so they must stay declared before core for their
  // construction to come first.
  ScannerCore core{Services(), texts};

  RecordingView view;
  RecordingFindings findings;
  ListedObjects objects;
  ScriptedInfection infection;

  ScanCoreServices Services() {
    ScanCoreServices s;
    s.folder = ProgramFolder(folder);
    s.engine = &engine;
    // The lambda reads loadError each time the core calls it, so a test may set the error after
    // the rig is built, as the second test does.
    s.loadEngine = [this] { return loadError; };
    s.prompts = &prompts;
    s.sounds = &sounds;
    s.volumes = &volumes;
    s.session = &session;
    s.events = &pump;
    s.clock = &clock;
    s.processes = &processes;
    s.registry = &registry;
    return s;
  }
  // The ports are rig members, so they outlive each use by the core; attaching them is what lets
  // Driver() return and the callback host be set.
  void Attach() { core.AttachPorts(ScanCorePorts{view, findings, objects, infection}); }
};
}  // namespace

TEST(ScannerCore, AScanReachesTheAttachedPortsTheReportAndTheSoundsWhileTheyAreOn) {
  CoreRig rig;
  rig.Attach();
  rig.core.StartEngine();
  ASSERT_TRUE(rig.core.EngineAvailable());
  EXPECT_EQ(rig.engine.starts, 1);
  EXPECT_EQ(rig.core.EngineInfo().kernelVersion, 7);
  // The engine's callbacks reach the driver that the core built over the attached ports.
  EXPECT_EQ(EngineCallbacks::Host(), &rig.core.Driver());

  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  vyrtest::WriteFile((root + "inf.exe").toStdString(), "x");
  rig.engine.SetResult(root + "inf.exe", {2, "Demo.Tail", 1, 0, 1, true});
  ScanOptions& options = rig.core.Options();
  options.ReportFile = true;
  options.ReportOverride = true;
  options.InfectedAction = 2;  // ask
  // Two answers, because the same scan runs twice below and each run asks once.
  rig.infection.answers = {{1}, {1}};  // cure, each time
  rig.objects.ticked = {{root, TargetKind::Folder}};
  rig.core.Driver().StartTest();

  ASSERT_EQ(rig.infection.asked.size(), 1);
  ASSERT_EQ(rig.findings.lines.size(), 1);
  EXPECT_EQ(rig.findings.lines[0].action, QStringLiteral("Cured"));
  EXPECT_EQ(rig.core.Counters().Disinfected, 1);
  EXPECT_EQ(rig.view.controls, (QList<bool>{true, false}));
  const std::string report =
      vyrtest::ReadFile(ProgramFolder(rig.folder).File(QFile::encodeName(options.ReportFileName)).toStdString());
  EXPECT_NE(report.find((root + "inf.exe").toStdString()), std::string::npos) << report;
  EXPECT_EQ(rig.sounds.events.count(SoundEvent::Cured), 1);

  // The same scan with sounds off plays nothing.
  options.SoundEffects = false;
  rig.sounds.events.clear();
  rig.objects.ticked = {{root, TargetKind::Folder}};
  rig.core.Driver().StartTest();
  // The dialog is still asked with sounds off, so the sound switch changes nothing but the sounds.
  EXPECT_EQ(rig.infection.asked.size(), 2);
  EXPECT_TRUE(rig.sounds.events.isEmpty());

  // Without its ports the core has no driver, and the engine's callbacks reach nobody.
  rig.core.DetachPorts();
  EXPECT_EQ(EngineCallbacks::Host(), nullptr);
  // With no ports the core has no driver to hand out and throws std::logic_error.
  EXPECT_THROW(rig.core.Driver(), std::logic_error);
  rig.core.StopEngine();
  EXPECT_EQ(rig.engine.unloads, 1);
}

TEST(ScannerCore, AnEngineThatCannotBeLoadedIsShownAndLeavesScanningOff) {
  CoreRig rig;
  rig.Attach();
  // Set after construction; the core still sees it through the loadEngine lambda.
  rig.loadError = QStringLiteral("libmorvex.so cannot be loaded");
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  rig.core.StartEngine();
  EXPECT_FALSE(rig.core.EngineAvailable());
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  // The failure is shown as a prompt with the program's title and the loader's own message as its
  // text.
  EXPECT_EQ(rig.prompts.asked[0].title, QStringLiteral("VYR v1.30a for Win32"));
  EXPECT_EQ(rig.prompts.asked[0].text, rig.loadError);
  EXPECT_EQ(rig.engine.starts, 0);
  EXPECT_EQ(EngineCallbacks::Host(), nullptr);
  // Stopping an engine that never started does not unload it.
  rig.core.StopEngine();
  EXPECT_EQ(rig.engine.unloads, 0);
}

/*
 * Bundles one fake or recording object for each service the scanner window takes, and hands them
 * out through Services. Services fills a ScannerServices with pointers and lambdas into the rig
 * itself, so the rig has to outlive the ScannerProgram built from it. It also fixes the program
 * folder, recorded in programFolder, and makes a fresh IniRegistry on it, so each call replaces
 * the registry of the call before. The free helpers below look up widgets by name, start the
 * window and wait for its startup, and prepare sample files and ticked folders.
 */
#pragma once

#include <QAbstractButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/Registry.h"
#include "scanner/FakeEngine.h"
#include "scanner/ScanFakes.h"
#include "scanner/engine/EngineLibrary.h"
#include "scanner/window/ScannerProgram.h"
#include "scanner/window/TMainForm.h"
#include "support/ScriptedFileDialogs.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolders.h"

// The window with fake prompts and sounds, and either the scripted engine or the real one.
struct WindowRig {
  FakeEngine fake;
  EngineLibrary library;
  ScriptedPrompts prompts;
  ScriptedFileDialogs dialogs;
  RecordingSounds sounds;
  MapVolumes volumes;
  CountingSession session;
  QtEventPump events;
  SystemClock clock;
  ListedProcesses processes;
  RecordingShell shell;
  RecordingLauncher launcher;
  FakeTray tray;
  std::unique_ptr<IniRegistry> registry;
  QByteArray programFolder;
  int schemeLoads = 0;
  // Set to refuse every removal, as a file that cannot be deleted at once.
  bool refuseRemoval = false;

  // A single fixed drive at /, so the window has one drive to list.
  WindowRig() { volumes.drives = {{"/", DriveKind::Fixed, {}, "/dev/vda", "ext4"}}; }

  scanner::ScannerServices Services(QList<QByteArray> args, bool realEngine, QByteArray folder = {}) {
    scanner::ScannerServices s;
    // An empty folder asks for a new program folder made for this call.
    if (folder.isEmpty()) folder = QByteArray::fromStdString(vyrtest::MakeProgramFolder());
    programFolder = folder;
    s.folder = ProgramFolder(folder);
    if (realEngine) {
      s.engine = &library;
      s.loadEngine = [this, f = s.folder] { return library.Load(f.File(EngineLibrary::kFileName)); };
    } else {
      s.engine = &fake;
      s.loadEngine = [] { return QString(); };
    }
    s.prompts = &prompts;
    s.dialogs = &dialogs;
    s.sounds = &sounds;
    s.loadSoundScheme = [this] { ++schemeLoads; };
    s.volumes = &volumes;
    s.session = &session;
    s.events = &events;
    s.clock = &clock;
    s.processes = &processes;
    s.shell = &shell;
    s.launcher = &launcher;
    s.tray = &tray;
    registry = std::make_unique<IniRegistry>(folder);
    s.registry = registry.get();
    // Reports failure through error: EPERM while refuseRemoval is set, otherwise errno as left by
    // the failed RemoveExaminedFile.
    s.removeFile = [this](const QByteArray& path, const posix::ExaminedFile& examined,
                          int& error) {
      if (refuseRemoval) {
        error = EPERM;
        return false;
      }
      if (posix::RemoveExaminedFile(path.toStdString(), examined)) return true;
      error = errno;
      return false;
    };
    s.arguments = std::move(args);
    return s;
  }
};

template <typename T>
T* Find(QWidget& form, const char* name) {
  T* w = form.template findChild<T*>(QString::fromLatin1(name));
  // Ends the test here rather than in a crash on the null pointer.
  if (!w) throw std::runtime_error(std::string("no widget of that type named ") + name);
  return w;
}

// Clicks a check box or radio button on its indicator, where a click always lands.
inline void ClickBox(QAbstractButton* box) {
  // Clicks 6 px from the left at mid height, on the indicator and not on the label text.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

inline void Start(scanner::TMainForm& form) {
  form.show();
  // Waits, within QTRY_VERIFY's default timeout, until the form reports its startup done, so tests
  // begin from a settled window.
  QTRY_VERIFY(form.StartupDone());
}

inline QByteArray CopyOfSample(const char* name) {
  const std::string target = vyrtest::MakeTempDir() + "/" + name;
  std::filesystem::copy_file(vyrtest::BuiltProgramFolder() + "/samples/" + name, target);
  return QByteArray::fromStdString(target);
}

inline void Tick(scanner::TMainForm& form, const QByteArray& folder) {
  form.Tree().AddUserFolder(folder);
  form.Tree().SetTicked(form.Tree().LastNodeIndex(), true);
}

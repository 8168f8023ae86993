#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "scanner/FakeEngine.h"
#include "scanner/ScanFakes.h"
#include "scanner/engine/EngineLibrary.h"
#include "scanner/window/TMainForm.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {
// The window with fake prompts and sounds, and either the scripted engine or the real one.
struct WindowRig {
  FakeEngine fake;
  EngineLibrary library;
  ScriptedPrompts prompts;
  RecordingSounds sounds;
  SystemVolumes volumes;
  CountingSession session;
  QtEventPump events;
  SystemClock clock;

  ScannerServices Services(QList<QByteArray> args, bool realEngine, QByteArray folder = {}) {
    ScannerServices s;
    if (folder.isEmpty()) folder = QByteArray::fromStdString(vyrtest::MakeProgramFolder());
    s.folder = ProgramFolder(folder);
    if (realEngine) {
      s.engine = &library;
      s.loadEngine = [this, f = s.folder] { return library.Load(f.File(EngineLibrary::kFileName)); };
    } else {
      s.engine = &fake;
      s.loadEngine = [] { return QString(); };
    }
    s.prompts = &prompts;
    s.sounds = &sounds;
    s.volumes = &volumes;
    s.session = &session;
    s.events = &events;
    s.clock = &clock;
    s.arguments = std::move(args);
    return s;
  }
};

template <typename T>
T* Find(QWidget& form, const char* name) {
  T* w = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void Start(TMainForm& form) {
  form.show();
  QTRY_VERIFY(form.StartupDone());
}

QByteArray CopyOfSample(const char* name) {
  const std::string target = vyrtest::MakeTempDir() + "/" + name;
  fs::copy_file(vyrtest::BuiltProgramFolder() + "/samples/" + name, target);
  return QByteArray::fromStdString(target);
}
}  // namespace

TEST(ScannerStartup, AFileOnTheCommandLineIsScannedAtOnce) {
  WindowRig rig;
  TMainForm form(rig.Services({CopyOfSample("eicar.com"), "/ignored/second"}, true));
  Start(form);
  ASSERT_TRUE(form.EngineAvailable());
  EXPECT_GT(form.EngineInfo().virusesKnown, 0);
  EXPECT_EQ(Find<QLabel>(form, "Label17")->text(), QStringLiteral("1"));
  EXPECT_EQ(Find<QTabWidget>(form, "PageControl1")->currentIndex(), 2);
  EXPECT_TRUE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>(form, "BitBtn2")->isEnabled());
  EXPECT_TRUE(form.State().StopRequested);
}

TEST(ScannerStartup, AFolderAMissingPathOrNothingStartsNoScan) {
  const QByteArray folder = QByteArray::fromStdString(vyrtest::MakeTempDir());
  const QList<QList<QByteArray>> argumentLists = {
      {folder}, {folder + "/missing.exe"}, {}, {folder, CopyOfSample("eicar.com")}};
  for (const auto& args : argumentLists) {
    WindowRig rig;
    TMainForm form(rig.Services(args, false));
    Start(form);
    EXPECT_TRUE(rig.fake.calls.isEmpty());
    EXPECT_EQ(rig.fake.starts, 1);
    EXPECT_TRUE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
    EXPECT_EQ(Find<QTabWidget>(form, "PageControl1")->currentIndex(), 0);
  }
}

TEST(ScannerStartup, WithoutTheEngineTheWindowComesUpAndSaysWhatIsMissing) {
  WindowRig rig;
  const QByteArray empty = QByteArray::fromStdString(vyrtest::MakeProgramFolder(false, false));
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  TMainForm form(rig.Services({CopyOfSample("eicar.com")}, true, empty));
  Start(form);
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("libmorvex.so")));
  EXPECT_FALSE(form.EngineAvailable());
  EXPECT_FALSE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
  EXPECT_FALSE(Find<QAction>(form, "Starttest1")->isEnabled());
  EXPECT_EQ(Find<QLabel>(form, "Label17")->text(), QStringLiteral("0"));
}

TEST(ScannerWindow, ScanButtonScansTheTickedFolderWithLiveControls) {
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  for (int i = 0; i < 5; ++i) vyrtest::WriteFile((root + "f" + QByteArray::number(i) + ".exe").toStdString(), "x");
  vyrtest::WriteFile((root + "notes.txt").toStdString(), "x");
  WindowRig rig;
  TMainForm form(rig.Services({}, false));
  Start(form);
  rig.fake.SetResult(root + "f3.exe", {2, "Demo.Tail", 1, 0, 1, true});
  QTreeWidgetItem* node = form.AddObjectNode(QString::fromUtf8(root), root, TargetKind::Folder);
  node->setCheckState(0, Qt::Checked);
  bool checkedDuringScan = false;
  rig.fake.duringScan = [&](const QByteArray&) {
    if (checkedDuringScan) return;
    checkedDuringScan = true;
    EXPECT_FALSE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>(form, "BitBtn2")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>(form, "BitBtn4")->isEnabled());
    EXPECT_FALSE(Find<QTabWidget>(form, "PageControl1")->widget(1)->isEnabled());
  };
  QTest::mouseClick(Find<QToolButton>(form, "BitBtn1"), Qt::LeftButton);
  EXPECT_TRUE(checkedDuringScan);
  EXPECT_EQ(rig.fake.calls.size(), 5);
  EXPECT_EQ(Find<QLabel>(form, "Label12")->text(), QStringLiteral("5"));
  EXPECT_EQ(Find<QLabel>(form, "Label17")->text(), QStringLiteral("1"));
  EXPECT_EQ(node->checkState(0), Qt::Unchecked);
  EXPECT_EQ(rig.fake.destroys, 1);
  EXPECT_TRUE(Find<QToolButton>(form, "BitBtn1")->isEnabled());
  EXPECT_TRUE(Find<QTabWidget>(form, "PageControl1")->widget(1)->isEnabled());
  EXPECT_EQ(Find<QTabWidget>(form, "PageControl1")->currentIndex(), 2);
  EXPECT_EQ(form.ApplicationTitle(), QStringLiteral("VYR for Win32 100%"));
}

TEST(ScannerShutdown, ClosingDuringAnEngineCallUnloadsOnlyAfterTheScanUnwound) {
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  for (int i = 0; i < 5; ++i) vyrtest::WriteFile((root + "f" + QByteArray::number(i) + ".exe").toStdString(), "x");
  WindowRig rig;
  TMainForm form(rig.Services({}, false));
  QSignalSpy ended(&form, &TMainForm::ProcessEnded);
  Start(form);
  form.Options().SoundEffects = false;
  form.AddObjectNode(QString::fromUtf8(root), root, TargetKind::Folder)->setCheckState(0, Qt::Checked);
  rig.fake.duringScan = [&](const QByteArray&) {
    if (rig.fake.calls.size() != 1) return;
    // The close arrives while the engine processes messages in the middle of its call.
    rig.prompts.SetNextAnswer(Prompts::Button::Yes);
    form.close();
    EXPECT_EQ(rig.fake.unloads, 0);
  };
  form.BitBtn1Click();
  ASSERT_EQ(rig.prompts.asked.size(), 1);
  EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Do you want stop scaning ?"));
  EXPECT_EQ(rig.fake.calls.size(), 1);
  EXPECT_EQ(rig.fake.stops, 1);
  EXPECT_EQ(rig.fake.unloads, 1);
  EXPECT_FALSE(rig.fake.unloadedDuringCall);
  EXPECT_EQ(rig.fake.callsAfterUnload, 0);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(form.isVisible());
  // The timer no longer reads the engine's text.
  form.Timer1Timer();
}

TEST(ScannerShutdown, ClosingWhenIdlePlaysExitAndUnloadsExitFromTheMenuDoesNeither) {
  {
    WindowRig rig;
    TMainForm form(rig.Services({}, false));
    QSignalSpy ended(&form, &TMainForm::ProcessEnded);
    Start(form);
    form.close();  // idle: no question
    EXPECT_TRUE(rig.prompts.asked.isEmpty());
    EXPECT_EQ(rig.fake.unloads, 1);
    EXPECT_TRUE(rig.sounds.events.contains(SoundEvent::Exit));
    EXPECT_EQ(ended.count(), 1);
  }
  {
    WindowRig rig;
    TMainForm form(rig.Services({}, false));
    QSignalSpy ended(&form, &TMainForm::ProcessEnded);
    Start(form);
    Find<QAction>(form, "Exit1")->trigger();
    EXPECT_EQ(rig.fake.unloads, 0);
    EXPECT_FALSE(rig.sounds.events.contains(SoundEvent::Exit));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(form.isVisible());
  }
}

TEST(ScannerShutdown, AnsweringNoKeepsTheScanAndTheWindow) {
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir()) + '/';
  for (int i = 0; i < 3; ++i) vyrtest::WriteFile((root + "f" + QByteArray::number(i) + ".exe").toStdString(), "x");
  WindowRig rig;
  TMainForm form(rig.Services({}, false));
  Start(form);
  form.AddObjectNode(QString::fromUtf8(root), root, TargetKind::Folder)->setCheckState(0, Qt::Checked);
  rig.fake.duringScan = [&](const QByteArray&) {
    if (rig.fake.calls.size() != 1) return;
    rig.prompts.SetNextAnswer(Prompts::Button::No);
    form.close();
  };
  form.BitBtn1Click();
  EXPECT_EQ(rig.fake.calls.size(), 3);
  EXPECT_EQ(rig.fake.unloads, 0);
  EXPECT_TRUE(form.isVisible());
}

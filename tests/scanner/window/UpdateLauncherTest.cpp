// The Tools tab's update page: the Start button starts the updater beside the program, the link
// opens the update page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>

#include "platform/ProgramLauncher.h"
#include "common/MakerSite.h"
#include "scanner/window/WindowRig.h"

using namespace scanner;

namespace {

void ShowUpdatePage(TMainForm& form) {
  Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(3);
  Find<QTabWidget>(form, "PageControl2")->setCurrentIndex(1);
}

TEST(UpdateLauncher, StartRunsTheUpdaterBesideTheProgramWithAutoAndTheLinkOpensTheUpdatePage) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  ShowUpdatePage(form);
  auto* start = Find<QPushButton>(form, "BitBtn5");
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_EQ(rig.launcher.started.size(), 1);
  EXPECT_EQ(rig.launcher.started[0].program, rig.programFolder + "/update");
  EXPECT_EQ(rig.launcher.started[0].arguments, QList<QByteArray>{"auto"});
  // The launcher said it failed: no message, and the window goes on as before.
  EXPECT_TRUE(form.isEnabled());
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(rig.launcher.started.size(), 2);

  auto* link = Find<QLabel>(form, "ASLink1");
  EXPECT_TRUE(link->text().contains(UpdatePage().toString()));
  emit link->linkActivated(UpdatePage().toString());
  EXPECT_EQ(rig.shell.opened, QList<QUrl>{UpdatePage()});
}

// A stand-in updater notes its arguments and where its output goes, then waits to be let go:
// the window must be back before it ends.
TEST(UpdateLauncher, TheRealLauncherStartsTheUpdaterWithoutTerminalAndWithoutWaiting) {
  const QByteArray folder = QByteArray::fromStdString(vyrtest::MakeProgramFolder(false, false));
  const std::string notes = folder.toStdString() + "/notes";
  vyrtest::WriteFile(folder.toStdString() + "/update",
                     "#!/bin/sh\n"
                     "d=$(dirname \"$0\")\n"
                     "printf '%s|%s\\n' \"$*\" \"$(readlink /proc/$$/fd/1)\" > \"$d/notes.tmp\"\n"
                     "mv \"$d/notes.tmp\" \"$d/notes\"\n"
                     "i=0; while [ ! -e \"$d/release\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
                     ": > \"$d/finished\"\n");
  ASSERT_EQ(chmod((folder + "/update").constData(), 0755), 0);

  WindowRig rig;
  DetachedLauncher launcher;
  ScannerServices services = rig.Services({}, false, folder);
  services.launcher = &launcher;
  ScannerProgram program(std::move(services));
  TMainForm& form = program.Form();
  Start(form);
  ShowUpdatePage(form);
  QTest::mouseClick(Find<QPushButton>(form, "BitBtn5"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(notes), 20000);
  EXPECT_EQ(vyrtest::ReadFile(notes), "auto|/dev/null\n");
  EXPECT_FALSE(std::filesystem::exists(folder.toStdString() + "/finished"));
  EXPECT_TRUE(form.isEnabled());
  vyrtest::WriteFile(folder.toStdString() + "/release", "");
  QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(folder.toStdString() + "/finished"), 20000);
}

}  // namespace

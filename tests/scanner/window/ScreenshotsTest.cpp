/*
 * Builds one scanner window over three fake drives, a ticked temporary folder, a user folder and
 * one scan result, then grabs every tab in English and the Options and Reports tabs again in
 * Russian and Ukrainian.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QPixmap>

#include "scanner/window/WindowRig.h"

using namespace scanner;

// Renders each tab of the main window on the offscreen platform; with VYR_SCREENSHOTS_DIR set
// (make screenshots), the pictures are written there for the README.
TEST(Screenshots, EveryTabRendersInEnglishAndOptionsAndReportsInRussianAndUkrainian) {
  const QString folder = qEnvironmentVariable("VYR_SCREENSHOTS_DIR");
  // mkpath makes the folder with any missing parents; without the variable nothing is written and
  // only the rendering is checked.
  if (!folder.isEmpty()) QDir().mkpath(folder);
  const QByteArray root = QByteArray::fromStdString(vyrtest::MakeTempDir());
  vyrtest::WriteFile(root.toStdString() + "/setup.exe", "x");
  WindowRig rig;
  rig.volumes.drives = {{"/", DriveKind::Fixed, QStringLiteral("system"), "/dev/sda1", "ext4"},
                        {"/media/usb", DriveKind::Removable, {}, "/dev/sdb1", "vfat"},
                        {"/mnt/nas", DriveKind::Network, {}, "nas:/export", "nfs4"}};
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  form.Tree().AddUserFolder("/home/user/Downloads");
  Tick(form, root);
  // The fake engine gets a result for setup.exe before the scan runs, so the Reports tab has a
  // scan result to show.
  rig.fake.SetResult(root + "/setup.exe", {2, "EICAR-Test-File", 2, 0, 1, true});
  form.BitBtn1Click();
  // The scan unticks what it scanned, so the first node is ticked again for the Objects picture.
  form.Tree().SetTicked(0, true);

  auto* tabs = Find<QTabWidget>(form, "PageControl1");
  // Each name is the tab at the same index, used as the picture's file name.
  const char* names[] = {"objects", "options", "reports", "tools"};
  for (int i = 0; i < 4; ++i) {
    tabs->setCurrentIndex(i);
    // The short wait lets pending layout and paint events run before the window is grabbed.
    QTest::qWait(20);
    const QPixmap shot = form.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), form.size());
    if (!folder.isEmpty()) {
      EXPECT_TRUE(shot.save(folder + "/" + names[i] + ".png"));
    }
  }
  // The Options and Reports tabs in the two languages with the longest texts.
  const struct {
    const char* item;
    const char* suffix;
  } languages[] = {{"Russian1", "ru"}, {"Ukraine1", "uk"}};
  for (const auto& language : languages) {
    // Switching language through the menu action changes the texts just as a user's choice would,
    // before the two tabs are grabbed again.
    Find<QAction>(form, language.item)->trigger();
    for (const auto& [tab, name] : {std::pair{1, "options"}, {2, "reports"}}) {
      tabs->setCurrentIndex(tab);
      QTest::qWait(20);
      const QPixmap shot = form.grab();
      EXPECT_FALSE(shot.isNull());
      if (!folder.isEmpty()) {
        EXPECT_TRUE(shot.save(folder + "/" + name + "-" + language.suffix + ".png"));
      }
    }
  }
}

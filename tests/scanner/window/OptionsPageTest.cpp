/*
 * Drives the scanner's main form through a WindowRig with stubbed dialogs and volumes, looking up
 * controls by object name. Options from the settings file must appear in the Options tab, each
 * control must write its ScanOptions field at once, and enabling rules must follow their check
 * boxes. The File menu tests save a profile through the save dialog and load it into a second
 * window. They also check that the tab's add-folder button refuses a folder under a network mount
 * while the menu's add-folder action accepts it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include "platform/ProfileFile.h"
#include "scanner/window/WindowRig.h"

using namespace scanner;

namespace {
// Finds a check box on the form by its object name.
QCheckBox* Box(TMainForm& form, const char* name) { return Find<QCheckBox>(form, name); }

// Selects the second tab of PageControl1 before the tests click its controls.
void ShowOptionsTab(TMainForm& form) { Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(1); }
}  // namespace

TEST(OptionsTab, ShowsTheSettingsFileAndEveryControlWritesItsField) {
  std::filesystem::create_directories(ProfileFiles::ConfigFolder());
  // The settings file is written before the program starts, so Start(form) loads it into the
  // controls and the tree.
  vyrtest::WriteFile(ProfileFiles::ConfigFolder() + "/vyr32.ini",
                     "[Options]\r\nFile Mask=3\r\nInfected files=5\r\nArchives test=1\r\n"
                     "Report File=1\r\nReport Override=1\r\nUse proxy=1\r\nProxy server=proxy.lan\r\n"
                     "Proxy port=3128\r\nReport File Name=scan.log\r\n[Folders]\r\nFolderName1=/srv/data\r\n");
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  // The asserts pair each radio item N with value N + 1: File Mask=3 checks RadioGroup1Item2, and
  // Infected files=5 checks RadioGroup2Item4.
  EXPECT_TRUE(Find<QRadioButton>(form, "RadioGroup1Item2")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(form, "RadioGroup2Item4")->isChecked());
  EXPECT_TRUE(Box(form, "CheckBox2")->isChecked());
  EXPECT_TRUE(Box(form, "CheckBox12")->isChecked());
  EXPECT_FALSE(Box(form, "CheckBox13")->isChecked());  // "Append file" shows the inverse
  EXPECT_EQ(Find<QLineEdit>(form, "Edit1")->text(), QStringLiteral("scan.log"));
  EXPECT_EQ(Find<QLineEdit>(form, "Edit2")->text(), QStringLiteral("proxy.lan"));
  EXPECT_EQ(Find<QSpinBox>(form, "SpinEdit1")->value(), 3128);
  EXPECT_EQ(form.Tree().UserFolders(), (QList<QByteArray>{"/srv/data"}));
  // The file has no Location path key, so the path falls back to "/".
  EXPECT_EQ(form.Options().LocationPath, QByteArray("/"));

  ShowOptionsTab(form);
  ClickBox(Find<QRadioButton>(form, "RadioGroup1Item1"));
  ClickBox(Find<QRadioButton>(form, "RadioGroup2Item1"));
  ClickBox(Box(form, "CheckBox13"));
  ClickBox(Box(form, "CheckBox2"));
  Find<QLineEdit>(form, "Edit1")->clear();
  // keyClicks types through the edit, so its change signals fire as they would for user input.
  QTest::keyClicks(Find<QLineEdit>(form, "Edit1"), "night.txt");
  Find<QSpinBox>(form, "SpinEdit1")->setValue(8080);
  // RadioGroup1Item1 and RadioGroup2Item1 each give value 2, following the N + 1 pairing.
  EXPECT_EQ(form.Options().FileMask, 2);
  EXPECT_EQ(form.Options().InfectedAction, 2);
  // CheckBox13 started unchecked for ReportOverride=1; clicking checks it and clears the field.
  EXPECT_FALSE(form.Options().ReportOverride);
  EXPECT_FALSE(form.Options().TestArchives);
  EXPECT_EQ(form.Options().ReportFileName, QStringLiteral("night.txt"));
  EXPECT_EQ(form.Options().ProxyPort, 8080);
}

TEST(OptionsTab, EnablingRulesFollowTheirBoxesAndKeepTheTicks) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  ShowOptionsTab(form);
  QCheckBox* analyser = Box(form, "CheckBox5");
  QCheckBox* redundant = Box(form, "CheckBox6");
  QCheckBox* comExe = Box(form, "CheckBox7");
  ASSERT_TRUE(analyser->isChecked());
  EXPECT_TRUE(redundant->isEnabled());
  // As these asserts show, CheckBox7 is enabled only once both CheckBox5 and CheckBox6 are
  // checked.
  EXPECT_FALSE(comExe->isEnabled());  // redundant scan is off by default
  ClickBox(redundant);
  EXPECT_TRUE(comExe->isEnabled());
  ClickBox(analyser);
  EXPECT_FALSE(redundant->isEnabled());
  EXPECT_FALSE(comExe->isEnabled());
  // Disabling keeps each box's tick, so checking the analyser again re-enables CheckBox7 with
  // nothing lost.
  EXPECT_TRUE(redundant->isChecked());
  EXPECT_TRUE(comExe->isChecked());
  ClickBox(analyser);
  EXPECT_TRUE(comExe->isEnabled());

  // Report File is off by default, so the report name edit starts disabled. CheckBox12 enables
  // both it and CheckBox13.
  EXPECT_FALSE(Find<QLineEdit>(form, "Edit1")->isEnabled());
  ClickBox(Box(form, "CheckBox12"));
  EXPECT_TRUE(Find<QLineEdit>(form, "Edit1")->isEnabled());
  EXPECT_TRUE(Box(form, "CheckBox13")->isEnabled());
  // Use proxy is off by default. CheckBox11 enables both the server edit and the port spin box.
  EXPECT_FALSE(Find<QLineEdit>(form, "Edit2")->isEnabled());
  ClickBox(Box(form, "CheckBox11"));
  EXPECT_TRUE(Find<QLineEdit>(form, "Edit2")->isEnabled());
  EXPECT_TRUE(Find<QSpinBox>(form, "SpinEdit1")->isEnabled());
}

TEST(FileMenu, ProfilesAreSavedAndLoadedThroughTheDialogs) {
  const std::string folder = vyrtest::MakeTempDir();
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  form.Tree().AddUserFolder("/home/u/\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b");
  form.Tree().AddUserFolder("/home/u/caf\xe9");
  form.Options().FileMask = 4;

  // The stub dialog returns this path without an extension, and the save adds ".prf".
  rig.dialogs.SetNextAnswer(QString::fromStdString(folder + "/night"));
  Find<QAction>(form, "Saveoptionsas1")->trigger();
  const std::string saved = vyrtest::ReadFile(folder + "/night.prf");
  EXPECT_NE(saved.find("File Mask=4\r\n"), std::string::npos);
  EXPECT_NE(saved.find("FolderName2=/home/u/caf\xe9\r\n"), std::string::npos);
  EXPECT_EQ(rig.dialogs.filters.last(), QStringLiteral("Profiles (*.prf)"));

  // Cancelling does nothing.
  rig.dialogs.SetNextAnswer(std::nullopt);
  // With a cancelled answer, the load changes nothing.
  Find<QAction>(form, "Loadoptions1")->trigger();

  // A second window loads the profile: folders added without duplicates, options shown.
  WindowRig second;
  // This window already holds one of the profile's two folders, so loading adds only the missing
  // one, leaving two.
  ScannerProgram otherProgram(second.Services({}, false));
  TMainForm& other = otherProgram.Form();
  Start(other);
  other.Tree().AddUserFolder("/home/u/caf\xe9");
  second.dialogs.SetNextAnswer(QString::fromStdString(folder + "/night.prf"));
  Find<QAction>(other, "Loadoptions1")->trigger();
  EXPECT_EQ(other.Tree().UserFolders().size(), 2);
  EXPECT_TRUE(other.Tree().UserFolders().contains(
      "/home/u/\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b"));
  EXPECT_EQ(other.Options().FileMask, 4);
  // FileMask 4 checks RadioGroup1Item3, following the N + 1 pairing.
  EXPECT_TRUE(Find<QRadioButton>(other, "RadioGroup1Item3")->isChecked());

  // "Save options as default" writes the settings file.
  Find<QAction>(other, "Saveoptionsasdefault1")->trigger();
  // The settings file is read back and must hold the File Mask this window loaded.
  EXPECT_EQ(ProfileSnapshot::Read("Vyr32.ini").Int("Options", "File Mask", 0), 4);
}

TEST(FileMenu, TheTabButtonRefusesNetworkFoldersTheMenuDoesNot) {
  WindowRig rig;
  rig.volumes.drives = {{"/", DriveKind::Fixed, {}, "/dev/vda", "ext4"},
                        {"/mnt/nas", DriveKind::Network, {}, "nas:/export", "nfs4"}};
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  // There is one node per drive in the stub volume list, before any folder is added.
  const int drives = form.Tree().LastNodeIndex() + 1;
  ASSERT_EQ(drives, 2);
  Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
  rig.dialogs.SetNextAnswer(QStringLiteral("/mnt/nas/photos"));
  // The button refuses "/mnt/nas/photos", which lies under the network mount, so the last index
  // stays at 1.
  QTest::mouseClick(Find<QToolButton>(form, "BitBtn3"), Qt::LeftButton);
  EXPECT_EQ(form.Tree().LastNodeIndex(), 1);
  rig.dialogs.SetNextAnswer(QStringLiteral("/mnt/nasty/photos"));
  // "/mnt/nasty/photos" only shares a string prefix with "/mnt/nas", so it is accepted at index 2.
  QTest::mouseClick(Find<QToolButton>(form, "BitBtn3"), Qt::LeftButton);
  EXPECT_EQ(form.Tree().LastNodeIndex(), 2);
  rig.dialogs.SetNextAnswer(QStringLiteral("/mnt/nas/photos"));
  Find<QAction>(form, "Addfolder1")->trigger();
  // The menu action accepts the network folder. Each picker opens where the previous answer was,
  // refused or not: "/" first, then "/mnt/nas/photos", then "/mnt/nasty/photos".
  EXPECT_EQ(form.Tree().UserFolders(), (QList<QByteArray>{"/mnt/nasty/photos", "/mnt/nas/photos"}));
  // The picker starts where the last choice was.
  EXPECT_EQ(rig.dialogs.folderStarts,
            (QStringList{"/", "/mnt/nas/photos", "/mnt/nasty/photos"}));
}

/*
 * Exercises ObjectsTree on a real, shown QTreeWidget. Drive nodes are built first and user folders
 * are appended after them, and ticks are set through the API, by mouse clicks and by key presses.
 * Each test builds a TreeRig whose stopRequested flag stands for the scan state: true means idle
 * and false means a scan runs. While it is false the tree is expected to refuse deletions and tick
 * changes. The tests then check node texts, icons, tick state, the scan targets taken from ticked
 * nodes, and the folder list, which is kept in node order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTreeWidget>

#include "scanner/window/NodeGlyphs.h"
#include "scanner/window/ObjectsTree.h"

using namespace scanner;

namespace {
// Owns the view, the scan flag and the tree under test. view and stopRequested are declared before
// tree, so both exist when tree is constructed from them and both outlive it on destruction.
struct TreeRig {
  QTreeWidget view;
  // Starts idle. Tests set it to false to act as a running scan, and they rely on the tree seeing
  // the change without being rebuilt.
  bool stopRequested = true;
  ObjectsTree tree{&view, stopRequested};

  TreeRig() {
    view.setRootIsDecorated(false);
    view.setHeaderHidden(true);
    view.setIconSize(QSize(32, 16));
    view.resize(400, 300);
    // Showing the widget gives items real geometry, so visualItemRect and the simulated clicks
    // land on actual rows.
    view.show();
  }
  // Returns a point on the label of a top-level row. Forty pixels across clears the 32-pixel-wide
  // icon set above, since root decoration adds no indent, and 5 down stays inside the row.
  QPoint LabelOf(int index) {
    return view.visualItemRect(view.topLevelItem(index)).topLeft() + QPoint(40, 5);
  }
};
}  // namespace

TEST(ObjectsTree, DrivesComeFirstWithTheirTextsIconsAndScanPaths) {
  TreeRig rig;
  // Each drive is given as mount point, kind, label, device and file system.
  rig.tree.BuildDriveNodes({{"/", DriveKind::Fixed, QStringLiteral("SYS"), "/dev/sda1", "ext4"},
                            {"/media/cd", DriveKind::CdRom, QStringLiteral("DISC"), "/dev/sr0", "iso9660"},
                            {"/mnt/share", DriveKind::Network, {}, "//nas/share", "cifs"},
                            {"/media/stick", DriveKind::Removable, {}, "/dev/sdb1", "vfat"},
                            {"/srv", DriveKind::Fixed, {}, "/dev/sda2", "ext4"}});
  rig.tree.AddUserFolder("/home/u/Photos [2019]");
  ASSERT_EQ(rig.tree.LastNodeIndex(), 5);
  // Fixed drives show their label in brackets, even an empty one ("/srv[]"), while the CD's label
  // "DISC" is not shown.
  const QList<QByteArray> texts = {"/[SYS]", "/media/cd", "/mnt/share", "/media/stick", "/srv[]",
                                   "/home/u/Photos [2019]"};
  // Icon index per node as asserted: Fixed 1, CdRom 3, Network 2, Removable 0, user folder 4.
  const QList<int> icons = {1, 3, 2, 0, 1, 4};
  for (int i = 0; i <= rig.tree.LastNodeIndex(); ++i) {
    EXPECT_EQ(rig.tree.NodeText(i), texts[i]);
    EXPECT_EQ(rig.tree.NodeIcon(i), icons[i]);
    EXPECT_FALSE(rig.tree.IsTicked(i));
    rig.tree.SetTicked(i, true);
  }
  // One target per ticked node, in node order, so index 5 is the user folder.
  const QList<ScanTarget> targets = rig.tree.TickedTargets();
  ASSERT_EQ(targets.size(), 6);
  EXPECT_EQ(targets[0].path, QByteArray("/"));
  EXPECT_EQ(targets[0].kind, TargetKind::FixedDrive);
  EXPECT_EQ(targets[1].kind, TargetKind::CdDrive);
  EXPECT_EQ(targets[2].kind, TargetKind::NetworkDrive);
  EXPECT_EQ(targets[3].kind, TargetKind::RemovableDrive);
  // A folder with brackets in its name is scanned as itself, and as a folder.
  EXPECT_EQ(targets[5].path, QByteArray("/home/u/Photos [2019]/"));
  EXPECT_EQ(targets[5].kind, TargetKind::Folder);
  EXPECT_EQ(rig.tree.UserFolders(), (QList<QByteArray>{"/home/u/Photos [2019]"}));
  rig.tree.UntickAll();
  EXPECT_TRUE(rig.tree.TickedTargets().isEmpty());
}

TEST(ObjectsTree, TheDuplicateTestIsExactAndSkipsTheFirstNode) {
  TreeRig rig;
  rig.tree.BuildDriveNodes({{"/data", DriveKind::Removable, {}, "/dev/sdb1", "vfat"}});
  EXPECT_TRUE(rig.tree.AddFolderIfNew("/home/u/Data"));
  EXPECT_FALSE(rig.tree.AddFolderIfNew("/home/u/Data"));
  // The comparison is case-sensitive, so "DATA" counts as new.
  EXPECT_TRUE(rig.tree.AddFolderIfNew("/home/u/DATA"));
  // Node 0 takes no part in the test: a folder with its text is added.
  EXPECT_TRUE(rig.tree.AddFolderIfNew("/data"));
  // An empty path is refused. That leaves node 0 plus the three folders added, so the last index
  // is 3.
  EXPECT_FALSE(rig.tree.AddFolderIfNew(""));
  EXPECT_EQ(rig.tree.LastNodeIndex(), 3);
}

TEST(ObjectsTree, DeletingAFolderMovesTheNextOnesUpWithTheirTicks) {
  TreeRig rig;
  rig.tree.BuildDriveNodes({{"/", DriveKind::Fixed, {}, "/dev/sda1", "ext4"}});
  for (const char* f : {"/a", "/b", "/c"}) rig.tree.AddUserFolder(f);
  // Ticks "/c" at index 3 and selects "/b" at index 2 before deleting it.
  rig.tree.SetTicked(3, true);
  rig.view.setCurrentItem(rig.view.topLevelItem(2));
  rig.tree.DeleteSelectedFolder();
  EXPECT_EQ(rig.tree.UserFolders(), (QList<QByteArray>{"/a", "/c"}));
  // "/c" moved from 3 to 2 with its tick, and the selection stays on row 2, which is now "/c".
  EXPECT_TRUE(rig.tree.IsTicked(2));
  EXPECT_EQ(rig.view.indexOfTopLevelItem(rig.view.currentItem()), 2);

  // A drive node is never deleted; nor is anything during a scan.
  rig.view.setCurrentItem(rig.view.topLevelItem(0));
  rig.tree.DeleteSelectedFolder();
  // From here the rig acts as a running scan, so the next delete must also be refused.
  rig.stopRequested = false;
  rig.view.setCurrentItem(rig.view.topLevelItem(1));
  rig.tree.DeleteSelectedFolder();
  // Neither refused delete changed the count: the drive plus "/a" and "/c".
  EXPECT_EQ(rig.tree.LastNodeIndex(), 2);
}

TEST(ObjectsTree, TicksFollowClicksOnTheNodeAndKeysButNotDuringAScan) {
  TreeRig rig;
  rig.tree.AddUserFolder("/a");
  rig.tree.AddUserFolder("/b");
  QWidget* viewport = rig.view.viewport();

  // There are no drive nodes here, so the folders are rows 0 and 1.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, rig.LabelOf(0));
  EXPECT_TRUE(rig.tree.IsTicked(0));
  // The empty area to the right of the label selects but does not tick.
  const QRect row = rig.view.visualItemRect(rig.view.topLevelItem(1));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(row.right() - 5, row.center().y()));
  EXPECT_FALSE(rig.tree.IsTicked(1));
  EXPECT_EQ(rig.view.currentItem(), rig.view.topLevelItem(1));

  // Space and Return each toggle the current row, so this pair leaves row 1 unticked again.
  QTest::keyClick(&rig.view, Qt::Key_Space);
  EXPECT_TRUE(rig.tree.IsTicked(1));
  QTest::keyClick(&rig.view, Qt::Key_Return);
  EXPECT_FALSE(rig.tree.IsTicked(1));

  rig.stopRequested = false;  // a scan runs
  QTest::keyClick(&rig.view, Qt::Key_Space);
  // During the scan neither the key nor the click changes anything: row 1 stays unticked and row 0
  // keeps its earlier tick.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, rig.LabelOf(0));
  EXPECT_FALSE(rig.tree.IsTicked(1));
  EXPECT_TRUE(rig.tree.IsTicked(0));
}

namespace {
// Delivers the event straight to the widget through QApplication::sendEvent, which is synchronous,
// so the tick state can be checked on the very next line.
void SendKey(QWidget* target, QEvent::Type type, int key, bool autoRepeat = false) {
  QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
  QApplication::sendEvent(target, &event);
}
}  // namespace

TEST(ObjectsTree, OnlyAKeyPressedInTheTreeTicksOnItsReleaseAndOnlyOnce) {
  TreeRig rig;
  rig.tree.AddUserFolder("/a");
  rig.view.setCurrentItem(rig.view.topLevelItem(0));
  rig.view.setFocus();

  // The release of an Enter pressed in a dialog that has just closed.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    // A release with no matching press in the tree must not tick.
    SendKey(&rig.view, QEvent::KeyRelease, key);
    EXPECT_FALSE(rig.tree.IsTicked(0)) << key;
  }
  // A press of another key does not arm the release of a tick key.
  SendKey(&rig.view, QEvent::KeyPress, Qt::Key_A);
  // The earlier Key_A press did not arm this release.
  SendKey(&rig.view, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_FALSE(rig.tree.IsTicked(0));

  SendKey(&rig.view, QEvent::KeyPress, Qt::Key_Return);
  SendKey(&rig.view, QEvent::KeyRelease, Qt::Key_Return);
  // A press followed by its own release ticks row 0.
  EXPECT_TRUE(rig.tree.IsTicked(0));
  // A second release without a new press changes nothing.
  SendKey(&rig.view, QEvent::KeyRelease, Qt::Key_Return);
  EXPECT_TRUE(rig.tree.IsTicked(0));

  // A held key repeats as release/press pairs marked as auto-repeat; it ticks once.
  SendKey(&rig.view, QEvent::KeyPress, Qt::Key_Space);
  // Auto-repeat events neither re-arm nor tick. Only the final non-repeat release counts, toggling
  // row 0 from ticked back to unticked.
  for (int i = 0; i < 3; ++i) {
    SendKey(&rig.view, QEvent::KeyRelease, Qt::Key_Space, true);
    SendKey(&rig.view, QEvent::KeyPress, Qt::Key_Space, true);
  }
  SendKey(&rig.view, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_FALSE(rig.tree.IsTicked(0));
}

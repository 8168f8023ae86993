#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <vector>

#include "platform/Volumes.h"
#include "scanner/scan/ScanPorts.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace scanner {

// The "Test objects" tree: a flat list of the machine's drives followed by the user's folders.
// Each node keeps its text as bytes, its scan path and kind as data (a scan never parses node
// text), its icon and its tick.
class ObjectsTree : public QObject, public ScanObjects {
  Q_OBJECT
 public:
  // Ticks change only while `stopRequested` is set, that is while no scan runs.
  ObjectsTree(QTreeWidget* view, const bool& stopRequested, QObject* parent = nullptr);

  void BuildDriveNodes(const std::vector<Drive>& drives);
  // Appends a folder node; callers have applied the duplicate test.
  void AddUserFolder(const QByteArray& path);
  // True when a node other than the first has exactly this text (byte for byte).
  bool IsDuplicate(const QByteArray& text) const;
  // The duplicate test and AddUserFolder; true when a node was added.
  bool AddFolderIfNew(const QByteArray& path);
  QList<QByteArray> UserFolders() const;
  int LastNodeIndex() const;

  QByteArray NodeText(int index) const;
  int NodeIcon(int index) const;
  bool IsTicked(int index) const;
  void SetTicked(int index, bool ticked);
  // Toggles the selected node's tick, when ticking is allowed.
  void ToggleSelectedTick();
  // Removes the selected node when it is a folder and no scan runs; the selection stays at
  // its position.
  void DeleteSelectedFolder();

  QList<ScanTarget> TickedTargets() const override;
  void UntickAll() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* AppendNode(const QByteArray& text, int icon, const QByteArray& scanPath,
                              TargetKind kind);
  void ShowNode(QTreeWidgetItem* item) const;
  // Whether a point of the viewport lies on an item's label, icon or state image.
  bool OnNodeContent(const QPoint& pos) const;
  static bool IsTickKey(int key);

  QTreeWidget* view_;
  const bool& stopRequested_;
  // The tick key last pressed in the tree and not yet released; 0 when none.
  int pressedTickKey_ = 0;
};

}  // namespace scanner

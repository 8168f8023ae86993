/*
 * Keeps the scan's object list as a flat QTreeWidget, with one top-level item per drive or user
 * folder. Each item holds its raw text bytes, scan path, target kind, icon number and tick in item
 * data roles. Each change goes through those roles and then ShowNode, which redraws the label and
 * icon from them. An event filter on the view and its viewport turns left clicks on a node's
 * content and Space or Enter presses into tick toggles, which happen only while the stop flag is
 * set.
 */
#include "scanner/window/ObjectsTree.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include "scanner/window/NodeGlyphs.h"

namespace scanner {

namespace {
// The raw bytes are kept apart from the decoded display text, so the scan path and the saved
// folder names keep their exact bytes.
constexpr int kTextRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
constexpr int kIconRole = Qt::UserRole + 3;
constexpr int kTickRole = Qt::UserRole + 4;

struct DriveLook {
  int icon;
  TargetKind kind;
};

DriveLook LookOf(DriveKind kind) {
  switch (kind) {
    case DriveKind::Removable: return {NodeGlyphs::kRemovable, TargetKind::RemovableDrive};
    case DriveKind::Network: return {NodeGlyphs::kNetwork, TargetKind::NetworkDrive};
    case DriveKind::CdRom: return {NodeGlyphs::kCdRom, TargetKind::CdDrive};
    case DriveKind::Fixed: break;
  }
  // Fixed drives and any value the switch does not list get the hard disk look.
  return {NodeGlyphs::kHardDisk, TargetKind::FixedDrive};
}

// "/mnt/usb" becomes "/mnt/usb/"; a path that already ends in a slash is kept.
QByteArray WithSlash(const QByteArray& path) { return path.endsWith('/') ? path : path + '/'; }
}  // namespace

ObjectsTree::ObjectsTree(QTreeWidget* view, const bool& stopRequested, QObject* parent)
    : QObject(parent), view_(view), stopRequested_(stopRequested) {
  // Mouse clicks arrive at the viewport, while key and focus events arrive at the view itself, so
  // both are filtered.
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
}

QTreeWidgetItem* ObjectsTree::AppendNode(const QByteArray& text, int icon,
                                         const QByteArray& scanPath, TargetKind kind) {
  auto* item = new QTreeWidgetItem(view_);
  // Not user-checkable: the tick is a data role drawn into the icon, not Qt's check state.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setData(0, kTextRole, text);
  item->setData(0, kPathRole, WithSlash(scanPath));
  item->setData(0, kKindRole, static_cast<int>(kind));
  item->setData(0, kIconRole, icon);
  item->setData(0, kTickRole, false);
  ShowNode(item);
  return item;
}

void ObjectsTree::ShowNode(QTreeWidgetItem* item) const {
  const QByteArray text = item->data(0, kTextRole).toByteArray();
  item->setText(0, QFile::decodeName(text));
  item->setIcon(0, NodeGlyphs::NodeIcon(item->data(0, kIconRole).toInt(),
                                        item->data(0, kTickRole).toBool()));
}

void ObjectsTree::BuildDriveNodes(const std::vector<Drive>& drives) {
  // Clearing removes every node, user folders included.
  view_->clear();
  for (const Drive& d : drives) {
    const DriveLook look = LookOf(d.kind);
    // Only a fixed drive shows its label, in brackets (empty ones too).
    const QByteArray text =
        d.kind == DriveKind::Fixed ? d.mountPoint + '[' + d.label.toUtf8() + ']' : d.mountPoint;
    AppendNode(text, look.icon, d.mountPoint, look.kind);
  }
}

void ObjectsTree::AddUserFolder(const QByteArray& path) {
  AppendNode(path, NodeGlyphs::kFolder, path, TargetKind::Folder);
}

bool ObjectsTree::IsDuplicate(const QByteArray& text) const {
  // Starting at 1 means a folder whose text equals the first node's text is still accepted.
  for (int i = 1; i < view_->topLevelItemCount(); ++i)
    if (NodeText(i) == text) return true;
  return false;
}

bool ObjectsTree::AddFolderIfNew(const QByteArray& path) {
  if (path.isEmpty() || IsDuplicate(path)) return false;
  AddUserFolder(path);
  return true;
}

QList<QByteArray> ObjectsTree::UserFolders() const {
  QList<QByteArray> folders;
  for (int i = 0; i < view_->topLevelItemCount(); ++i)
    if (NodeIcon(i) == NodeGlyphs::kFolder) folders.append(NodeText(i));
  return folders;
}

int ObjectsTree::LastNodeIndex() const { return view_->topLevelItemCount() - 1; }

QByteArray ObjectsTree::NodeText(int index) const {
  const QTreeWidgetItem* item = view_->topLevelItem(index);
  return item ? item->data(0, kTextRole).toByteArray() : QByteArray();
}

int ObjectsTree::NodeIcon(int index) const {
  const QTreeWidgetItem* item = view_->topLevelItem(index);
  return item ? item->data(0, kIconRole).toInt() : -1;
}

bool ObjectsTree::IsTicked(int index) const {
  const QTreeWidgetItem* item = view_->topLevelItem(index);
  return item && item->data(0, kTickRole).toBool();
}

void ObjectsTree::SetTicked(int index, bool ticked) {
  QTreeWidgetItem* item = view_->topLevelItem(index);
  if (!item) return;
  item->setData(0, kTickRole, ticked);
  ShowNode(item);
}

void ObjectsTree::ToggleSelectedTick() {
  // The flag is read through the reference at each call, so it follows the owner's current state.
  if (!stopRequested_) return;
  QTreeWidgetItem* item = view_->currentItem();
  if (!item) return;
  SetTicked(view_->indexOfTopLevelItem(item), !item->data(0, kTickRole).toBool());
}

void ObjectsTree::DeleteSelectedFolder() {
  if (!stopRequested_) return;
  QTreeWidgetItem* item = view_->currentItem();
  if (!item || item->data(0, kIconRole).toInt() != NodeGlyphs::kFolder) return;
  const int position = view_->indexOfTopLevelItem(item);
  // After removal the next node moves into the same position; deleting the last node leaves that
  // position empty and clears the selection. For example, deleting node 3 of 5 selects the former
  // node 4.
  delete view_->takeTopLevelItem(position);
  if (QTreeWidgetItem* next = view_->topLevelItem(position))
    view_->setCurrentItem(next);
  else
    view_->setCurrentItem(nullptr);
}

QList<ScanTarget> ObjectsTree::TickedTargets() const {
  QList<ScanTarget> targets;
  for (int i = 0; i < view_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = view_->topLevelItem(i);
    if (!item->data(0, kTickRole).toBool()) continue;
    targets.append({item->data(0, kPathRole).toByteArray(),
                    static_cast<TargetKind>(item->data(0, kKindRole).toInt())});
  }
  return targets;
}

void ObjectsTree::UntickAll() {
  for (int i = 0; i < view_->topLevelItemCount(); ++i) SetTicked(i, false);
}

bool ObjectsTree::OnNodeContent(const QPoint& pos) const {
  const QModelIndex index = view_->indexAt(pos);
  if (!index.isValid()) return false;
  const QRect cell = view_->visualRect(index);
  // Icon (with the state image beside it), the gaps Qt leaves around it, then the label.
  const int contentWidth = view_->iconSize().width() + 10 +
                           view_->fontMetrics().horizontalAdvance(index.data().toString());
  return pos.x() >= cell.left() && pos.x() <= cell.left() + contentWidth;
}

bool ObjectsTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && OnNodeContent(mouse->position().toPoint()))
      ToggleSelectedTick();
  } else if (watched == view_ && event->type() == QEvent::KeyPress) {
    // Only a key pressed here may tick on its release: the release of the Enter that closed a
    // dialog above the tree must not.
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Auto-repeat presses are ignored, and any other key clears the record, so only a press and
    // release of the same key ticks, and only once.
    if (!keyEvent->isAutoRepeat())
      pressedTickKey_ = IsTickKey(keyEvent->key()) ? keyEvent->key() : 0;
  } else if (watched == view_ && event->type() == QEvent::KeyRelease) {
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (!keyEvent->isAutoRepeat() && pressedTickKey_ != 0 && keyEvent->key() == pressedTickKey_) {
      pressedTickKey_ = 0;
      ToggleSelectedTick();
    }
  } else if (watched == view_ && event->type() == QEvent::FocusOut) {
    // Losing focus forgets the press, so a release that arrives after focus returns does not tick.
    pressedTickKey_ = 0;
  }
  // The base filter returns false, so the view still gets every event for its own handling.
  return QObject::eventFilter(watched, event);
}

bool ObjectsTree::IsTickKey(int key) {
  return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace scanner

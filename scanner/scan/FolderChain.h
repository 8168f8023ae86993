#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <cstddef>
#include <vector>

// The folders from a walk's top folder down to the one in hand, held by descriptors: each one
// is opened from its parent's descriptor, so the depth of a walk is not limited by the length
// of a path. At most `openLimit` descriptors stay open however deep the walk goes; a folder
// whose descriptor was closed to keep to that is opened again from its nearest open ancestor,
// by name, and must still be the folder it was (device and inode), or it is not walked on.
class FolderChain {
 public:
  static constexpr std::size_t kOpenLimit = 64;

  explicit FolderChain(std::size_t openLimit = kOpenLimit);
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // Starts the chain at the folder `path`. False with errno set.
  bool Begin(const QByteArray& path);
  // Goes down into the subfolder `name` of the folder in hand; never through a link. False
  // with errno set, and the chain stays where it was.
  bool Enter(const QByteArray& name);
  // Goes back up to the parent of the folder in hand.
  void Leave();

  // The descriptor of the folder in hand, opened again when it was closed; -1 with errno set
  // (ESTALE when another folder has taken its name meanwhile).
  int Fd();
  dev_t Device() const { return levels_.back().device; }
  std::size_t Depth() const { return levels_.size(); }
  std::size_t OpenCount() const { return open_; }

 private:
  struct Level {
    QByteArray name;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
  };
  // Opens level `index` from its parent's open descriptor.
  bool OpenLevel(std::size_t index);
  // Closes the shallowest open descriptors (never the top's, nor level `keep`'s) down to the
  // limit.
  void KeepToLimit(std::size_t keep);
  void CloseLevel(Level& level);

  std::vector<Level> levels_;
  std::size_t open_ = 0;
  std::size_t limit_;
  std::size_t shallowestMaybeOpen_ = 1;  // every level above it, but the top, is closed
};

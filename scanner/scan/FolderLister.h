#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

// One entry of a folder. Links and special files (devices, FIFOs, sockets) are neither files
// nor folders: the scan never opens them and never follows a link.
struct FolderEntry {
  QByteArray name;
  bool isFolder = false;
  bool isFile = false;
  std::int64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t changedNs = 0;  // the status-change time
  mode_t mode = 0;  // type and permission bits, as lstat gives them
};

// Lists the entries of the folder open as `folderFd` (which stays open and the caller's) in the
// order the filesystem gives them, without "." and "..". Names stay bytes. A walk that goes by
// descriptors is not limited by the length of a path, and no folder it has opened can be swapped
// for a link under it. Returns false with errno set when the folder could not be listed whole;
// `entries` holds what could be.
bool ListFolderAt(int folderFd, std::vector<FolderEntry>& entries);

// Opens the subfolder `name` of the folder open as `parentFd` for listing: never through a
// link (ELOOP). Returns -1 with errno set.
int OpenSubfolder(int parentFd, const char* name);


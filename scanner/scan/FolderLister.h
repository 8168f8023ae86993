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
  mode_t mode = 0;  // type and permission bits, as lstat gives them
};

// Lists a folder's entries in the order the filesystem gives them, without "." and "..".
// Names stay bytes. Returns false when the folder cannot be opened; `entries` holds what
// could be listed.
bool ListFolder(const QByteArray& folder, std::vector<FolderEntry>& entries);
// The same for the folder open as `folderFd`, which stays open and the caller's: a walk that
// goes by descriptors is not limited by the length of a path. Returns false with errno set
// when the folder could not be listed whole; `entries` holds what could be.
bool ListFolderAt(int folderFd, std::vector<FolderEntry>& entries);

// Opens the subfolder `name` of the folder open as `parentFd` for listing: never through a
// link (ELOOP). Returns -1 with errno set.
int OpenSubfolder(int parentFd, const char* name);

// The device of the filesystem holding a path, or nothing when it cannot be asked.
bool DeviceOf(const QByteArray& path, dev_t& device);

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
  mode_t mode = 0;  // type and permission bits, as lstat gives them
};

// Lists a folder's entries in the order the filesystem gives them, without "." and "..".
// Names stay bytes. Returns false when the folder cannot be listed.
bool ListFolder(const QByteArray& folder, std::vector<FolderEntry>& entries);

// The device of the filesystem holding a path, or nothing when it cannot be asked.
bool DeviceOf(const QByteArray& path, dev_t& device);

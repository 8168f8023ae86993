#pragma once

#include <string>

// Writers of the same registry file take turns, so that a value written by one program while
// another edits the file is never lost. The lock is a file of its own beside the registry file
// (the registry file itself is replaced on every write). Without a lock file (no folder, no
// permission) the write goes on and fails or succeeds on its own.
class RegistryWriteLock {
 public:
  // Takes the lock of the file at filePath; with createFolder, its folder is made first.
  RegistryWriteLock(const std::string& filePath, bool createFolder);
  ~RegistryWriteLock();
  RegistryWriteLock(const RegistryWriteLock&) = delete;
  RegistryWriteLock& operator=(const RegistryWriteLock&) = delete;

 private:
  int fd_ = -1;
};

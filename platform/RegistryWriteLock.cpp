/*
 * Serialises writers of one registry file with flock on a separate lock file, held from
 * construction until destruction.
 */
#include "platform/RegistryWriteLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/posix/FileIo.h"

RegistryWriteLock::RegistryWriteLock(const std::string& filePath, bool createFolder) {
  const std::string folder = posix::ParentFolder(filePath);
  if (createFolder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  // The name is cut to 200 bytes so ".NAME.lock" stays within the usual 255-byte limit.
  const std::string name = filePath.substr(filePath.rfind('/') + 1);
  // Read access is enough for flock, so users sharing the file can all take it.
  fd_ = ::open((folder + "/." + name.substr(0, 200) + ".lock").c_str(),
               O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // If the open failed, no lock is taken.
  if (fd_ >= 0) posix::RetryOnInterrupt([this] { return ::flock(fd_, LOCK_EX); });
}

RegistryWriteLock::~RegistryWriteLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

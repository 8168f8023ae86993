#pragma once

#include <memory>
#include <string>

namespace morvex {

// The private folder (mode 0700) where libclamav writes what it extracts. It is removed with
// everything in it when the engine lets its databases go; folders of this user's engines that
// ended without removing theirs (a crash, a kill) are removed when the next one is made.
class ClamTempFolder {
 public:
  static constexpr const char* kPrefix = "morvex-clamav-";

  // In $TMPDIR, or /tmp; null when it cannot be made.
  static std::unique_ptr<ClamTempFolder> Make();
  // The same under another parent folder.
  static std::unique_ptr<ClamTempFolder> MakeIn(const std::string& parent);
  ~ClamTempFolder();
  ClamTempFolder(const ClamTempFolder&) = delete;
  ClamTempFolder& operator=(const ClamTempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit ClamTempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace morvex

#pragma once

#include <QUrl>

// Opens a document or a web address with the desktop's own program.
class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  virtual bool OpenUrl(const QUrl& url) = 0;
};

class DesktopShellOpen : public ShellOpen {
 public:
  bool OpenUrl(const QUrl& url) override;
};

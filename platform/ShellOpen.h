#pragma once

#include <QUrl>

// Opens a document or a web address with the desktop's own program.
class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  // False when no program took the document or address.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

class DesktopShellOpen : public ShellOpen {
 public:
  // `launcherWaitMs`: how long xdg-open is given to report; one still running then has
  // become the viewer itself.
  explicit DesktopShellOpen(int launcherWaitMs = 5000) : launcherWaitMs_(launcherWaitMs) {}
  bool OpenUrl(const QUrl& url) override;

 private:
  int launcherWaitMs_;
};

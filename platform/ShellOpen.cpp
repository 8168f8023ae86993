#include "platform/ShellOpen.h"

#include <QDesktopServices>

bool DesktopShellOpen::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

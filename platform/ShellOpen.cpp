#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

bool DesktopShellOpen::OpenUrl(const QUrl& url) {
  // Qt starts xdg-open and reports success whatever it finds; only its exit status tells
  // whether a program took the document.
  const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (launcher.isEmpty()) return QDesktopServices::openUrl(url);

  auto* process = new QProcess(QCoreApplication::instance());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(launcher, {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  // The window keeps painting meanwhile.
  QEventLoop loop;
  QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(launcherWaitMs_, &loop, &QEventLoop::quit);
  loop.exec();
  if (process->state() != QProcess::NotRunning) {
    // The viewer runs in the launcher's place; the process object goes when it ends.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
  }
  const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  delete process;
  return opened;
}

/*
 * Turns the settings into an update source and runs one update under a lock. UpdateMain checks its
 * arguments, opens the log, takes update.lock, clears staging folders left by earlier runs, builds
 * the source with MakeUpdateSource and hands it to an Updater, then maps the outcome to an exit
 * status. MakeUpdateSource picks an HTTP source, with the proxy from Proxy, for http and https
 * addresses, and a folder source for file URLs and absolute paths.
 */
#include "update/UpdateProgram.h"

#include <QFile>
#include <QLockFile>
#include <QNetworkProxy>
#include <QUrl>
#include <cstdio>

#include "update/FolderSource.h"
#include "update/HttpSource.h"
#include "update/StagingFolder.h"
#include "update/UpdateLog.h"
#include "update/Updater.h"

namespace {
// Where the maker publishes its base sets when update.ini names no other source.
constexpr char kDefaultSource[] = "https://vyr-center.example.org/update/bases/";
// One file may take this many times the stall timeout in all.
constexpr int kDeadlineFactor = 20;

std::optional<QNetworkProxy> Proxy(const UpdateSettings& s, QString& error) {
  // With the proxy off, the result is an explicit NoProxy and never an error, whatever the other
  // proxy keys hold.
  if (!s.useProxy) return QNetworkProxy(QNetworkProxy::NoProxy);
  QString host = s.proxyServer.trimmed();
  // "http://proxy.lan/" is as good as "proxy.lan".
  if (host.contains(QStringLiteral("://"))) host = QUrl(host).host();
  if (host.isEmpty()) {
    error = QStringLiteral("\"Use proxy\" is on in %1 but no proxy server is set").arg(s.kScannerSettings);
    return std::nullopt;
  }
  if (s.proxyPort == 0) {
    error = QStringLiteral("the proxy port in %1 is 0").arg(s.kScannerSettings);
    return std::nullopt;
  }
  return QNetworkProxy(QNetworkProxy::HttpProxy, host, s.proxyPort);
}
}  // namespace

std::unique_ptr<UpdateSource> MakeUpdateSource(const UpdateSettings& s, QString& error) {
  const QString source = s.source.isEmpty() ? QString::fromLatin1(kDefaultSource) : s.source;
  const QUrl url(source);
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    if (!url.isValid() || url.host().isEmpty()) {
      error = QStringLiteral("the source address %1 is not valid").arg(UpdateLog::Shown(source));
      return nullptr;
    }
    const std::optional<QNetworkProxy> proxy = Proxy(s, error);
    if (!proxy) return nullptr;
    // Example: Timeout=30 gives a 30000 ms stall limit and a 600000 ms limit for one whole file.
    const int stallMs = s.timeoutSeconds * 1000;
    return std::make_unique<HttpSource>(url, *proxy, stallMs, stallMs * kDeadlineFactor);
  }
  if (scheme == QLatin1String("file") && url.isLocalFile())
    return std::make_unique<FolderSource>(QFile::encodeName(url.toLocalFile()));
  // A plain absolute path has no scheme, so it reaches this line. A relative path or another
  // scheme falls through to the error.
  if (source.startsWith('/')) return std::make_unique<FolderSource>(QFile::encodeName(source));
  error = QStringLiteral("the source %1 in %2 is neither a folder path nor an http(s) address")
              .arg(UpdateLog::Shown(source), s.kFileName);
  return nullptr;
}

int UpdateMain(const QStringList& arguments, const ProgramFolder& folder) {
  if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0] != QLatin1String("auto"))) {
    std::fputs("usage: update [auto]\n", stderr);
    return 2;
  }
  UpdateLog log(folder.File(UpdateLog::kFileName));
  // Only a run by hand, with no argument, echoes the log to stdout; "auto" writes to the log file
  // alone.
  if (arguments.isEmpty()) log.EchoTo(stdout);

  // Two runs at once would swap folders under each other.
  QLockFile lock(QFile::decodeName(folder.File("update.lock")));
  // A timeout of 0 tries once and returns at once. The lock is then held until this function
  // returns.
  if (!lock.tryLock(0)) {
    log.Note(lock.error() == QLockFile::LockFailedError
                 ? QStringLiteral("Another update is running; this one changed nothing.")
                 : QStringLiteral("Update failed: cannot create update.lock in the program folder. "
                                  "The bases were not changed."));
    return 1;
  }
  // Runs only once the lock is held, so it cannot delete the staging folder of a run still at
  // work.
  for (const QString& left : StagingFolder::RemoveLeftovers(folder.Path()))
    log.Note(QStringLiteral("A previous base set cannot be removed and stays in ") + UpdateLog::Shown(left) +
             QStringLiteral("."));

  QString error;
  const std::unique_ptr<UpdateSource> source = MakeUpdateSource(UpdateSettings::Read(), error);
  if (!source) {
    log.Note(QStringLiteral("Update failed: ") + error + QStringLiteral(". The bases were not changed."));
    return 1;
  }
  Updater updater(folder, log);
  // UpToDate and Updated both give 0.
  return updater.Run(*source) == Updater::Outcome::Failed ? 1 : 0;
}

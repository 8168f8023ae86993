#include "platform/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr char kActivate[] = "activate\n";
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::RuntimeFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QString base = runtime.isEmpty() ? QStringLiteral("/tmp/vyr-%1").arg(getuid())
                                         : QString::fromLocal8Bit(runtime) + "/vyr";
  QDir().mkpath(base);
  ::chmod(QFile::encodeName(base).constData(), 0700);
  return base;
}

bool SingleInstance::Acquire() {
  const QString folder = RuntimeFolder();
  lock_ = std::make_unique<QLockFile>(folder + "/" + name_ + ".lock");
  lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
  if (lock_->tryLock(0)) {
    Listen();
    return true;
  }
  QLocalSocket socket;
  socket.connectToServer(folder + "/" + name_ + ".sock");
  if (socket.waitForConnected(2000)) {
    socket.write(kActivate);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  }
  return false;
}

void SingleInstance::Listen() {
  const QString path = RuntimeFolder() + "/" + name_ + ".sock";
  // A copy that was killed leaves its socket behind; we hold the lock, so it is ours to clear.
  QLocalServer::removeServer(path);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) return;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        const QByteArray line = peer->read(64);
        if (line.startsWith("activate")) emit ActivationRequested();
        peer->disconnectFromServer();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

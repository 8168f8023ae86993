#include "platform/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

#include "platform/RuntimeFolder.h"

namespace {
constexpr char kActivate[] = "activate\n";
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  const RuntimeFolder::Choice runtime = RuntimeFolder::Private();
  if (!runtime.Usable()) {
    // Another user could remove our lock or plant one, or answer on our socket.
    std::fprintf(stderr, "%s: %s; running without the single-instance guard.\n",
                 qPrintable(name_), qPrintable(runtime.problem));
    return true;
  }
  const QString& folder = runtime.path;
  lock_ = std::make_unique<QLockFile>(folder + "/" + name_ + ".lock");
  lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
  if (lock_->tryLock(0)) {
    Listen(folder);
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

void SingleInstance::Listen(const QString& folder) {
  const QString path = folder + "/" + name_ + ".sock";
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

#include "scheduler/core/TaskNoticeServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <cstdio>

#include "platform/RuntimeFolder.h"
#include "platform/TaskNoticeLine.h"

namespace {
// A notice is a short line; a peer that sends more, or nothing for this long, is dropped.
constexpr qint64 kMaxLine = 32;
constexpr int kPeerTimeoutMs = 2000;
}  // namespace

TaskNoticeServer::TaskNoticeServer(QObject* parent) : QObject(parent) {}

TaskNoticeServer::~TaskNoticeServer() = default;

bool TaskNoticeServer::Listen(quint64 handle) {
  const RuntimeFolder::Choice runtime = RuntimeFolder::Private();
  if (!runtime.Usable()) {
    problem_ = runtime.problem;
    std::fprintf(stderr, "scheduler: %s; task report notices are not received.\n", qPrintable(problem_));
    return false;
  }
  const QString path = TaskNoticeLine::SocketPath(handle);  // in runtime.path
  // Our own process id: a socket of that name was left by a process that is gone.
  QLocalServer::removeServer(path);
  server_ = new QLocalServer(this);
  // Only the same user reaches it; the folder is the user's own (mode 0700) too.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    problem_ = QStringLiteral("cannot listen on %1: %2").arg(path, server_->errorString());
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      auto* timeout = new QTimer(peer);
      timeout->setSingleShot(true);
      connect(timeout, &QTimer::timeout, peer, &QLocalSocket::abort);
      timeout->start(kPeerTimeoutMs);
      // One line per connection: taken when it is complete, long enough, or the peer is done.
      auto take = [this, peer] {
        if (peer->property("taken").toBool()) return;
        peer->setProperty("taken", true);
        const QByteArray line = peer->readLine(kMaxLine + 1);
        peer->abort();
        if (const auto n = TaskNoticeLine::Read(line)) emit NoticeReceived(*n);
      };
      connect(peer, &QLocalSocket::readyRead, this, [peer, take] {
        if (peer->canReadLine() || peer->bytesAvailable() >= kMaxLine) take();
      });
      connect(peer, &QLocalSocket::readChannelFinished, this, [peer, take] {
        if (peer->bytesAvailable() > 0) take();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
  return true;
}

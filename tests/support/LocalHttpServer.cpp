/*
 * Serves a folder over HTTP on a loopback port from a worker thread that owns the QTcpServer and
 * runs its own event loop. Each connection's bytes are buffered until the blank line that ends the
 * headers, and the request is answered once. The constructor blocks until the worker has listened
 * and stored its port, so Port and Address are valid as soon as construction returns. Targets
 * copies the recorded request targets under a mutex that the worker thread shares. The destructor
 * stops the event loop and joins the thread; the server and its sockets live in run and end with
 * it.
 */
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <mutex>

class LocalHttpServer::Worker : public QThread {
 public:
  Worker(std::string folder, Answer answer) : folder_(QString::fromStdString(folder)), answer_(answer) {}

  // Blocks until run has listened and released the semaphore, which happens after port_ is
  // written, so Port reads the real port.
  void Begin() {
    start();
    ready_.acquire();
  }
  unsigned short Port() const { return port_; }
  QStringList Targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 protected:
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    QHash<QTcpSocket*, QByteArray> requests;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [&requests, socket] {
          requests.remove(socket);
          socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, &requests, socket] {
          QByteArray& request = requests[socket];
          // Once the header end has been seen, the request is complete and later bytes are
          // ignored, so a client gets at most one answer (none under Answer::Nothing).
          if (request.contains("\r\n\r\n")) return;  // answered (or never to be)
          request += socket->readAll();
          if (request.contains("\r\n\r\n")) Respond(*socket, request);
        });
      }
    });
    ready_.release();
    exec();
  }

 private:
  void Respond(QTcpSocket& socket, const QByteArray& request) {
    // The request line "GET /a/b HTTP/1.1" splits into three parts and gives the target "/a/b"; a
    // line with any other number of parts records an empty target.
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = line.size() == 3 ? QString::fromLatin1(line[1]) : QString();
    {
      std::lock_guard lock(mutex_);
      targets_.append(target);
    }
    if (answer_ == Answer::Nothing) return;
    const QString path = QUrl(target).path();
    QFile file(folder_ + path);
    QByteArray response;
    // Only a GET whose path has no ".." segment and names a regular file that opens gets 200;
    // every other case gets an empty 404.
    if (line.value(0) == "GET" && !path.split('/').contains(QStringLiteral("..")) &&
        QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)) {
      const QByteArray body = file.readAll();
      response = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body;
    } else {
      response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    socket.write(response);
    // Together with "Connection: close", disconnecting lets the client read the body up to the end
    // of the stream.
    socket.disconnectFromHost();
  }

  const QString folder_;
  const Answer answer_;
  QSemaphore ready_;
  unsigned short port_ = 0;
  mutable std::mutex mutex_;
  QStringList targets_;
};

LocalHttpServer::LocalHttpServer(std::string folder, Answer answer)
    : worker_(std::make_unique<Worker>(std::move(folder), answer)) {
  worker_->Begin();
}

LocalHttpServer::~LocalHttpServer() {
  worker_->quit();
  worker_->wait();
}

unsigned short LocalHttpServer::Port() const { return worker_->Port(); }

std::string LocalHttpServer::Address() const { return "http://127.0.0.1:" + std::to_string(Port()); }

QStringList LocalHttpServer::Targets() const { return worker_->Targets(); }

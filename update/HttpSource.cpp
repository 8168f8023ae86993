/*
 * Fetches one file under an http(s) folder address into a sink, using a local event loop, two
 * timers and size limits. The first failure any of them notes is kept, and it aborts the reply.
 */
#include "update/HttpSource.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

HttpSource::HttpSource(const QUrl& folder, const QNetworkProxy& proxy, int stallMs, int deadlineMs)
    : folder_(folder), stallMs_(stallMs), deadlineMs_(deadlineMs) {
  // Without the trailing slash, resolving "a.yar" against ".../bases" would replace the last
  // segment. With the slash, the name lands under ".../bases/".
  if (!folder_.path().endsWith('/')) folder_.setPath(folder_.path() + '/');
  network_.setProxy(proxy);
}

// User info is removed so that any credentials in the address are not shown.
QString HttpSource::Describe() const { return folder_.toString(QUrl::RemoveUserInfo); }

QString HttpSource::Fetch(const QString& name, qint64 maxBytes, QIODevice& sink) {
  QNetworkRequest request(folder_.resolved(QUrl(name)));
  // An https source never falls back to plain http through a redirect.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  const std::unique_ptr<QNetworkReply> reply(network_.get(request));
  reply->setReadBufferSize(1 << 20);

  QString error;
  qint64 received = 0;
  QEventLoop loop;
  QTimer stall;
  QTimer deadline;
  // Keeps only the first reason. abort() ends the reply, whose finished signal then quits the
  // loop.
  auto fail = [&](const QString& why) {
    if (error.isEmpty()) error = why;
    reply->abort();
  };
  // The stall timer restarts on the headers and on each arrival of bytes. The deadline is started
  // once and never restarted.
  stall.setSingleShot(true);
  deadline.setSingleShot(true);
  QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
    fail(QStringLiteral("no answer for %1 seconds").arg(stallMs_ / 1000.0));
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    fail(QStringLiteral("not done after %1 seconds").arg(deadlineMs_ / 1000.0));
  });
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
    stall.start(stallMs_);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced length over the limit fails before any of the body is read.
    if (length.isValid() && length.toLongLong() > maxBytes)
      fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
  });
  // Reads what has arrived; the reply holds at most its read buffer, so memory stays bounded.
  auto drain = [&] {
    stall.start(stallMs_);
    if (!error.isEmpty() || reply->bytesAvailable() <= 0) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is checked before any bytes are stored, so the body of an error answer never
    // reaches the sink.
    if (status != 200) {
      fail(QStringLiteral("HTTP status %1").arg(status));
      return;
    }
    while (reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(64 * 1024);
      received += chunk.size();
      if (received > maxBytes) {
        fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return;
      }
      if (sink.write(chunk) != chunk.size()) {
        fail(QStringLiteral("cannot be stored: %1").arg(sink.errorString()));
        return;
      }
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  stall.start(stallMs_);
  deadline.start(deadlineMs_);
  // The loop is entered only for a reply that is still running, since a finished reply will not
  // emit finished again.
  if (!reply->isFinished()) loop.exec();
  // Reads whatever was still buffered when the reply finished.
  drain();

  // The fetch's own reason comes first, then the network error, then a non-200 status. The status
  // check also covers a reply that finished with no body.
  if (!error.isEmpty()) return error;
  if (reply->error() != QNetworkReply::NoError) return reply->errorString();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200) return QStringLiteral("HTTP status %1").arg(status);
  return {};
}

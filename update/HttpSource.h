#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrl>

#include "update/UpdateSource.h"

// A base set published at an http(s) address: the files lie under that address as a folder.
class HttpSource : public UpdateSource {
 public:
  // `stallMs`: longest wait for the next bytes (connecting included); `deadlineMs`: longest
  // time one file may take.
  HttpSource(const QUrl& folder, const QNetworkProxy& proxy, int stallMs, int deadlineMs);
  QString Fetch(const QString& name, qint64 maxBytes, QIODevice& sink) override;
  QString Describe() const override;

 private:
  QUrl folder_;
  int stallMs_;
  int deadlineMs_;
  QNetworkAccessManager network_;
};

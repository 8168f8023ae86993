#pragma once

#include <QByteArray>

#include "update/UpdateSource.h"

// A base set published in a local or mounted folder.
class FolderSource : public UpdateSource {
 public:
  explicit FolderSource(QByteArray folder) : folder_(std::move(folder)) {}
  QString Fetch(const QString& name, qint64 maxBytes, QIODevice& sink) override;
  QString Describe() const override;

 private:
  QByteArray folder_;
};

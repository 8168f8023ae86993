#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One copy of a program per user session: a lock file in the user's runtime folder, plus a
// local socket through which a second copy asks the first to come forward.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `name` is the program file's name ("vyr32").
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the first copy. Otherwise the first copy has been asked to come
  // forward (when it answers) and this process should end.
  bool Acquire();

  // The folder holding the lock and the socket: $XDG_RUNTIME_DIR/vyr, or /tmp/vyr-<uid>.
  static QString RuntimeFolder();

 signals:
  // A second copy started and asked this one to come forward.
  void ActivationRequested();

 private:
  void Listen();

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

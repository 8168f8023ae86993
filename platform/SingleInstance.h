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
  // forward (when it answers) and this process should end. The lock and the socket live in
  // the user's private runtime folder (platform/RuntimeFolder); when that folder cannot be
  // trusted, the reason goes to stderr and every copy runs unguarded (true).
  bool Acquire();

 signals:
  // A second copy started and asked this one to come forward.
  void ActivationRequested();

 private:
  void Listen(const QString& folder);

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

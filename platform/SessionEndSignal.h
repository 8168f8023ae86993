#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// The end of the desktop session as Linux delivers it to a program that no session manager
// asks: SIGTERM (a logout or shutdown stopping the session's processes) or SIGHUP (the session
// gone). The signal handler only writes a byte to a pipe; `Received` is emitted on the window
// thread. One instance per process.
class SessionEndSignal : public QObject {
  Q_OBJECT
 public:
  explicit SessionEndSignal(QObject* parent = nullptr);
  ~SessionEndSignal() override;

 signals:
  void Received();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

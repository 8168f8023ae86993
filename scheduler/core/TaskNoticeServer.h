#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Where the console scanner asks the scheduler to show a task's log (platform/TaskNoticeLine).
class TaskNoticeServer : public QObject {
  Q_OBJECT
 public:
  explicit TaskNoticeServer(QObject* parent = nullptr);
  ~TaskNoticeServer() override;

  // False when the socket cannot be set up; Problem() then says why. A runtime folder that
  // another user could reach is refused (reported on stderr too): its socket could be replaced.
  bool Listen(quint64 handle);
  QString Problem() const { return problem_; }

 signals:
  void NoticeReceived(int taskNumber);

 private:
  QLocalServer* server_ = nullptr;
  QString problem_;
};

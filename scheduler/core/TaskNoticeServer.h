#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QLocalServer;

// Where the console scanner asks the scheduler to show a task's log: a local socket named after
// the scheduler's handle (its process id), on which a scanner writes one line "3025 <n>".
class TaskNoticeServer : public QObject {
  Q_OBJECT
 public:
  explicit TaskNoticeServer(QObject* parent = nullptr);
  ~TaskNoticeServer() override;

  // <runtime folder>/sched.<handle> (platform/RuntimeFolder)
  static QString SocketPath(quint64 handle);
  // The task number of a notice line: "3025 <decimal>", the number's low 16 bits; nothing for
  // anything else.
  static std::optional<int> ReadNotice(const QByteArray& line);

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

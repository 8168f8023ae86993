#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "scheduler/core/ScheduledTask.h"

// The console scanner vyr32c beside the scheduler, and the command line a task starts it with.
class ConsoleScanner {
 public:
  static constexpr char kFileName[] = "vyr32c";
  // The build writes the scanner's SHA-256 here, as sha256sum prints it.
  static constexpr char kDigestFileName[] = "vyr32c.sha256";

  explicit ConsoleScanner(QByteArray programFolder);

  QByteArray ProgramPath() const;
  // Nothing when the scanner is intact: an executable regular file whose SHA-256 is the one in
  // its digest file. Otherwise why it is not.
  std::optional<QString> Defect() const;

  // The arguments after the program: `Path`, each switch of `Param` on its own,
  // "/sched:<handle>:<n>" and "/log=log/<name>.log". Blanks inside `Path` or the name stay in
  // their argument.
  static QList<QByteArray> Arguments(const ScheduledTask& task, quint64 handle);
  // The file name of a task's log in the log folder: from its `Name`, or "report.txt" without
  // one, made safe as TaskLogFileName makes it.
  static QByteArray TaskLogFileName(const ScheduledTask& task);

 private:
  QByteArray folder_;
};

#pragma once

#include <QByteArray>
#include <QString>

#include "platform/Clock.h"
#include "platform/UserFormats.h"

// The scheduler's log writer: one line per call, appended to the current file, which is opened
// and closed for every line. A line that cannot be written is lost without a word; the log
// folder is never created.
class SchedulerLog {
 public:
  SchedulerLog(const Clock& clock, const UserFormats& formats);

  // The system log below a program folder: <folder>/log/system.log.
  static QByteArray SystemLogPath(const QByteArray& programFolder);

  // Makes `path` the current file; nothing is opened or created yet.
  void SetLogFile(QByteArray path) { path_ = std::move(path); }
  void SetTimeStamp(bool on) { timeStamp_ = on; }
  bool TimeStamp() const { return timeStamp_; }

  // "<stamp> : <text>" with the time stamp on (and a text), else the text alone; CR LF.
  void WriteLogLine(const QByteArray& text);

  // The short date, a blank and the long time; the time left out at exactly midnight.
  QString Stamp() const;

 private:
  const Clock& clock_;
  const UserFormats& formats_;
  QByteArray path_;
  bool timeStamp_ = true;
};

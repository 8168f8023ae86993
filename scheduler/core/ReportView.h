#pragma once

#include <QByteArray>
#include <QString>

// The text pane on the Reports page that shows a log.
class ReportView {
 public:
  virtual ~ReportView() = default;
  virtual void ClearReport() = 0;
  virtual void AppendReportLine(const QString& line) = 0;
};

// Appends the lines of the log file at `path` to `view`, one by one to the end of the file.
// Throws std::runtime_error naming the file when it cannot be opened or read.
void AppendLogFile(const QByteArray& path, ReportView& view);

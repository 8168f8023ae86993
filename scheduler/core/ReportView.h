#pragma once

#include <QString>

// The text pane on the Reports page that shows a log.
class ReportView {
 public:
  virtual ~ReportView() = default;
  virtual void ClearReport() = 0;
  virtual void AppendReportLine(const QString& line) = 0;
};

/*
 * Streams a log file into a ReportView line by line, dropping line endings and decoding each line
 * as UTF-8.
 */
#include "scheduler/core/ReportView.h"

#include <QFile>
#include <stdexcept>

void AppendLogFile(const QByteArray& path, ReportView& view) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open the file " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  while (!file.atEnd()) {
    QByteArray line = file.readLine();
    // readLine keeps the newline, so an empty result with an error set means the read failed, not
    // that the line was blank.
    if (line.isEmpty() && file.error() != QFileDevice::NoError)
      throw std::runtime_error("Cannot read the file " + path.toStdString() + ": " +
                               file.errorString().toStdString());
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    view.AppendReportLine(QString::fromUtf8(line));
  }
}

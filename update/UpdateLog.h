#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// The updater's log, update.log in the program folder: one line per event, starting with the
// local time ("2024-05-01 14:03:22 ..."). A line that cannot be written is lost, never the work.
class UpdateLog {
 public:
  static constexpr char kFileName[] = "update.log";

  explicit UpdateLog(QByteArray path) : path_(std::move(path)) {}
  void Note(const QString& text);
  // Each line also goes to `stream` (someone runs the updater by hand at a terminal).
  void EchoTo(std::FILE* stream) { echo_ = stream; }

  // Text from outside (a source address, a name) made safe for one log line: control
  // characters become \xHH.
  static QString Shown(const QString& text);

 private:
  QByteArray path_;
  std::FILE* echo_ = nullptr;
};

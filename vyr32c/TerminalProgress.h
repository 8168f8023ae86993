#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include "vyr32c/ConsoleReport.h"

// The screen of a console scan run from a terminal: one progress line that is rewritten in
// place (files, infected, the current path shortened to the width), the findings above it as
// they come, and the summary at the end.
class TerminalProgress : public ConsoleReport {
 public:
  // `fd` is the terminal's descriptor (standard output).
  explicit TerminalProgress(int fd);

  void Finding(const QByteArray& object, const QByteArray& status,
               const QByteArray& action) override;
  void Progress(const ScanCounters& counters, const QByteArray& currentPath) override;
  // Writes the text above the progress line.
  void Print(const QByteArray& text);
  // Takes the progress line away for good (before the summary).
  void End() { ClearLine(); }

  // The path shortened to `width` characters by dropping its middle for "...".
  static QString Shortened(const QString& path, int width);

 private:
  void Show();
  void ClearLine();
  void Put(const QByteArray& bytes);
  int Width() const;

  int fd_;
  QElapsedTimer sinceShown_;
  QByteArray line_;  // the progress line as last built
  bool shown_ = false;
};

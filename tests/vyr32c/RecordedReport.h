/*
 * Keeps every finding a console scan reports, in the order it arrives, and counts the progress
 * calls, so that a test can look up the line for one object once the scan has ended.
 */
#pragma once

#include <QByteArray>
#include <vector>

#include "vyr32c/ConsoleReport.h"

// What a console scan reports, kept for the test to read.
class RecordedReport : public ConsoleReport {
 public:
  struct Line {
    QByteArray object, status, action;
  };
  void Finding(const QByteArray& object, const QByteArray& status,
               const QByteArray& action) override {
    lines.push_back({object, status, action});
  }
  void Progress(const ScanCounters&, const QByteArray&) override { ++progress; }
  // Returns the first line recorded for exactly this object. The pointer goes stale if a later
  // finding makes the vector grow.
  const Line* LineFor(const QByteArray& object) const {
    for (const Line& l : lines)
      if (l.object == object) return &l;
    return nullptr;
  }

  std::vector<Line> lines;
  int progress = 0;
};

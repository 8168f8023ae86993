#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <vector>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/ProgramLauncher.h"
#include "scheduler/core/ReportView.h"

class FakeClock : public Clock {
 public:
  explicit FakeClock(QDateTime now) : now_(std::move(now)) {}
  std::int64_t MonotonicMs() const override { return 0; }
  QDateTime Now() const override { return now_; }
  void Set(QDateTime now) { now_ = std::move(now); }

 private:
  QDateTime now_;
};

class RecordingLauncher : public ProgramLauncher {
 public:
  struct Call {
    QByteArray program;
    QList<QByteArray> arguments;
    QByteArray folder;
  };
  Result Start(const QByteArray& program, const QList<QByteArray>& arguments,
               const QByteArray& workingFolder) override {
    calls.push_back({program, arguments, workingFolder});
    return answer;
  }
  std::vector<Call> calls;
  Result answer{true, {}};
};

class RecordingReport : public ReportView {
 public:
  void ClearReport() override {
    lines.clear();
    ++clears;
  }
  void AppendReportLine(const QString& line) override { lines.append(line); }
  QStringList lines;
  int clears = 0;
};

class RecordingSounds : public SoundEventPlayer {
 public:
  void PlaySoundEvent(SoundEvent event) override { played.push_back(event); }
  std::vector<SoundEvent> played;
};

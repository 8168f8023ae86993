#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a clock that never goes back; for measuring spans.
  virtual std::int64_t MonotonicMs() const = 0;
  virtual QDateTime Now() const = 0;
};

class SystemClock : public Clock {
 public:
  SystemClock() { timer_.start(); }
  std::int64_t MonotonicMs() const override { return timer_.elapsed(); }
  QDateTime Now() const override { return QDateTime::currentDateTime(); }

 private:
  QElapsedTimer timer_;
};

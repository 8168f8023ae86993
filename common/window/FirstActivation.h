#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace windowkit {

// Runs a window's start-up once: at its first activation, or right after its first show when
// the desktop does not activate new windows (focus-stealing prevention).
class FirstActivation : public QObject {
 public:
  // Watches `window` for as long as both live; `startUp` runs under the handler guard.
  FirstActivation(QWidget& window, std::function<void()> startUp);

  // Runs the start-up now unless it has begun already, for a window the program brings up.
  void Run();
  // Whether the start-up has begun.
  bool Done() const { return done_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  std::function<void()> startUp_;
  bool done_ = false;
};

}  // namespace windowkit

#pragma once

// Lets pending window events be processed from inside a long loop on the window thread.
class EventPump {
 public:
  virtual ~EventPump() = default;
  // Processes what is pending and returns at once.
  virtual void ProcessEvents() = 0;
  // Waits for at least one event and processes it (used while paused, so no busy loop).
  virtual void WaitForEvents() = 0;
};

class QtEventPump : public EventPump {
 public:
  void ProcessEvents() override;
  void WaitForEvents() override;
};

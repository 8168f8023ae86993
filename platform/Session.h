#pragma once

// The user's desktop session and the machine.
class Session {
 public:
  virtual ~Session() = default;
  // Asks the system to restart, not forced. A refusal shows nothing.
  virtual void Reboot() = 0;
};

class SystemSession : public Session {
 public:
  void Reboot() override;
};

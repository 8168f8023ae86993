#pragma once

#include <QByteArray>
#include <QList>

// Starts another program and goes on without waiting for it. The program and its arguments are
// handed over as they are, never through a shell.
class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // True when the program could be started.
  virtual bool StartHidden(const QByteArray& program, const QList<QByteArray>& arguments) = 0;
};

// Spawns the program detached from us, with no terminal: its standard input, output and error
// are the null device.
class DetachedLauncher : public ProgramLauncher {
 public:
  bool StartHidden(const QByteArray& program, const QList<QByteArray>& arguments) override;
};

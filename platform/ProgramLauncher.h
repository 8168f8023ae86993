#pragma once

#include <QByteArray>
#include <QList>
#include <string>

// Starts programs that run on their own: with an argument vector, never through a shell.
class ProgramLauncher {
 public:
  struct Result {
    bool started = false;
    std::string error;  // the system's reason when nothing started
  };

  virtual ~ProgramLauncher() = default;
  // Starts `program` with `arguments` (after argv[0]) in `workingFolder` and returns at once.
  virtual Result Start(const QByteArray& program, const QList<QByteArray>& arguments,
                       const QByteArray& workingFolder) = 0;
};

// The started program is detached: a session of its own without a terminal, its standard
// input and output on /dev/null, no child of ours left to reap. Whether exec succeeded is known
// before Start returns.
class DetachedLauncher : public ProgramLauncher {
 public:
  Result Start(const QByteArray& program, const QList<QByteArray>& arguments,
               const QByteArray& workingFolder) override;
};

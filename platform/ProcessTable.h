#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <vector>

struct ProcessInfo {
  qint64 pid = 0;
  QByteArray exePath;     // /proc/PID/exe target as bytes (may end in " (deleted)"); empty when unreadable
  bool exeKnown = false;  // stat of /proc/PID/exe succeeded
  dev_t exeDevice = 0;    // of the program file (stat follows /proc/PID/exe to the real inode)
  ino_t exeInode = 0;
  int threads = 0;
  int basePriority = 0;   // real-time 24; nice >= 15 -> 4; 1..14 -> 6; 0 -> 8; -1..-9 -> 10; <= -10 -> 13
  quint64 startTime = 0;  // field 22 of /proc/PID/stat (clock ticks since boot): with pid it names one process for good
  // What names a process whose exe link is not ours to read (another user's): the command name
  // of /proc/PID/stat (cut to 15 bytes by the kernel) and the first word of /proc/PID/cmdline.
  QByteArray commandName;
  QByteArray commandWord;
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // A snapshot of the running processes in pid order; nothing when /proc cannot be read.
  // Kernel threads (PF_KTHREAD) and zombies (state Z, X) are left out; processes that vanish
  // during the walk are skipped.
  virtual std::optional<std::vector<ProcessInfo>> Snapshot() const = 0;
  // SIGKILL to the process with this id and start time (ProcessInfo::startTime); false when it
  // is not permitted, or gone, its id perhaps taken by another process by now.
  virtual bool Terminate(qint64 pid, quint64 startTime) = 0;
};

// The processes as /proc shows them; tests point `procRoot` at a fixture tree.
class SystemProcessTable : public ProcessTable {
 public:
  explicit SystemProcessTable(QByteArray procRoot = "/proc");
  std::optional<std::vector<ProcessInfo>> Snapshot() const override;
  // Only a single process: an id that is not a positive pid_t (0, negative, or beyond its
  // range) is refused. The signal goes through a pidfd opened before the start time is checked.
  bool Terminate(qint64 pid, quint64 startTime) override;

  // The base priority of a scheduling policy and nice value.
  static int BasePriority(int policy, int nice);

 private:
  std::optional<ProcessInfo> Read(qint64 pid) const;
  std::optional<quint64> StartTime(qint64 pid) const;

  QByteArray procRoot_;
};

#include "platform/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <limits>
#include <string_view>

#include "platform/posix/Descriptor.h"
#include "platform/posix/FileIo.h"

namespace {

constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD

// The whole of a small /proc file; nothing when it is gone or unreadable.
std::optional<QByteArray> ReadSmallFile(const QByteArray& path) {
  std::string bytes;
  if (posix::ReadRegularFile(path.constData(), bytes) != 0) return std::nullopt;
  return QByteArray::fromStdString(bytes);
}

QByteArray ReadLink(const QByteArray& path) {
  QByteArray buffer(4096, Qt::Uninitialized);
  for (;;) {
    const ssize_t n = ::readlink(path.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
    if (n < 0) return {};
    if (n < buffer.size()) return buffer.left(n);
    buffer.resize(buffer.size() * 2);
  }
}

// The program word of a command line: argv[0] up to its first blank (a process may have
// rewritten it as "name: what it does").
QByteArray FirstWord(const QByteArray& cmdline) {
  qsizetype end = 0;
  while (end < cmdline.size() && cmdline[end] != '\0' && cmdline[end] != ' ' &&
         cmdline[end] != '\n')
    ++end;
  return cmdline.left(end);
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Through syscall(): glibc 2.36's <sys/pidfd.h> declares its wrappers without C linkage, so C++
// cannot link them.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool PidfdSendKill(int pidfd) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

// The fields of a /proc/PID/stat line from field 3 (state) on; nothing when it is malformed.
// "pid (comm) state ...": the name may hold blanks and parentheses, so fields start after the
// last ')'.
std::vector<std::string_view> StatFields(std::string_view text) {
  std::vector<std::string_view> fields;
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos) return fields;
  for (std::size_t i = close + 1; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    const std::size_t end = std::min(text.find_first_of(" \n", i), text.size());
    if (end > i) fields.push_back(text.substr(i, end - i));
    i = end;
  }
  return fields;
}

std::optional<qint64> PidOf(std::string_view name) {
  qint64 pid = 0;
  if (name.empty() || name.front() < '1' || name.front() > '9' || !ParseNumber(name, pid)) return std::nullopt;
  return pid;
}

}  // namespace

SystemProcessTable::SystemProcessTable(QByteArray procRoot) : procRoot_(std::move(procRoot)) {}

int SystemProcessTable::BasePriority(int policy, int nice) {
  switch (policy) {
    case SCHED_FIFO:
    case SCHED_RR:
    case 6:  // SCHED_DEADLINE runs before every other class, as real-time does
      return 24;
    case SCHED_IDLE:  // runs only when nothing else wants the processor
      return 4;
    default:
      break;
  }
  if (nice >= 15) return 4;
  if (nice >= 1) return 6;
  if (nice == 0) return 8;
  if (nice >= -9) return 10;
  return 13;
}

std::optional<ProcessInfo> SystemProcessTable::Read(qint64 pid) const {
  const QByteArray dir = procRoot_ + "/" + QByteArray::number(pid);
  const std::optional<QByteArray> statFile = ReadSmallFile(dir + "/stat");
  if (!statFile) return std::nullopt;  // vanished
  const std::string_view text(statFile->constData(), static_cast<std::size_t>(statFile->size()));
  const std::vector<std::string_view> fields = StatFields(text);
  auto has = [&](std::size_t n) { return fields.size() >= n - 2; };
  auto field = [&](std::size_t n) { return fields[n - 3]; };
  if (!has(22)) return std::nullopt;
  const char state = field(3).front();
  unsigned long flags = 0;
  int nice = 0, threads = 0, policy = 0;  // policy: field 41, absent on very old kernels
  quint64 start = 0;
  if (!ParseNumber(field(9), flags) || !ParseNumber(field(19), nice) || !ParseNumber(field(20), threads) ||
      !ParseNumber(field(22), start) || (has(41) && !ParseNumber(field(41), policy)))
    return std::nullopt;
  if ((flags & kKernelThread) || state == 'Z' || state == 'X' || state == 'x') return std::nullopt;

  ProcessInfo info;
  info.pid = pid;
  info.threads = threads;
  info.basePriority = BasePriority(policy, nice);
  info.startTime = start;
  const std::size_t open = text.find('('), close = text.rfind(')');
  if (open != std::string_view::npos && open < close)
    info.commandName = QByteArray(text.data() + open + 1, static_cast<qsizetype>(close - open - 1));
  if (const std::optional<QByteArray> cmdline = ReadSmallFile(dir + "/cmdline"))
    info.commandWord = FirstWord(*cmdline);
  info.exePath = ReadLink(dir + "/exe");
  struct stat st {};
  if (::stat((dir + "/exe").constData(), &st) == 0) {
    info.exeKnown = true;
    info.exeDevice = st.st_dev;
    info.exeInode = st.st_ino;
  }
  return info;
}

std::optional<std::vector<ProcessInfo>> SystemProcessTable::Snapshot() const {
  DIR* dir = ::opendir(procRoot_.constData());
  if (!dir) return std::nullopt;
  std::vector<qint64> pids;
  while (const dirent* e = ::readdir(dir))
    if (const auto pid = PidOf(e->d_name)) pids.push_back(*pid);
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());

  std::vector<ProcessInfo> processes;
  processes.reserve(pids.size());
  for (qint64 pid : pids)
    if (auto info = Read(pid)) processes.push_back(std::move(*info));
  return processes;
}

std::optional<quint64> SystemProcessTable::StartTime(qint64 pid) const {
  const std::optional<QByteArray> statFile =
      ReadSmallFile(procRoot_ + "/" + QByteArray::number(pid) + "/stat");
  if (!statFile) return std::nullopt;
  const std::string_view text(statFile->constData(), static_cast<std::size_t>(statFile->size()));
  const std::vector<std::string_view> fields = StatFields(text);
  quint64 start = 0;
  if (fields.size() < 20 || !ParseNumber(fields[22 - 3], start)) return std::nullopt;
  return start;
}

bool SystemProcessTable::Terminate(qint64 pid, quint64 startTime) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // The descriptor holds on to whichever process has the id now, and a signal through it reaches
  // that process or none: once its start time is the listed one, no process that took the id
  // meanwhile can be hit.
  const posix::Descriptor process(PidfdOpen(static_cast<pid_t>(pid)));
  if (process.get() < 0) return false;
  const std::optional<quint64> started = StartTime(pid);
  if (!started || *started != startTime) return false;
  return PidfdSendKill(process.get());
}

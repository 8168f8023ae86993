// vyr-bench-peak OUTPUT_FILE COMMAND [ARGUMENT...]
// Runs COMMAND with its standard output in OUTPUT_FILE and samples RssAnon in /proc/PID/status
// every millisecond, keeping the largest value: the peak of anonymous memory, which leaves out
// file pages that a program maps (the resident-set peak from getrusage counts those).
// Also keeps the largest thread count seen, to show whether a run stayed single-threaded.
// Prints "peak_anon_kib=N threads=N samples=N wall_s=X user_s=X sys_s=X maxrss_kib=N exit=N".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct Sample {
  long rssAnonKib = -1;  // -1 when the process is gone or has no memory left (a zombie)
  long threads = -1;
};

Sample readStatus(const std::string& statusPath) {
  Sample sample;
  const int fd = open(statusPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sample;
  char text[8192];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return sample;
  text[n] = '\0';
  if (const char* field = std::strstr(text, "RssAnon:")) sample.rssAnonKib = std::strtol(field + 8, nullptr, 10);
  if (const char* field = std::strstr(text, "Threads:")) sample.threads = std::strtol(field + 8, nullptr, 10);
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FILE COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  close(out);

  const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
  long peak = 0, threads = 0, samples = 0;
  int status = 0;
  struct rusage usage {};
  const timespec interval{0, 1000000};
  for (;;) {
    const Sample sample = readStatus(statusPath);
    if (sample.rssAnonKib > peak) peak = sample.rssAnonKib;
    if (sample.threads > threads) threads = sample.threads;
    ++samples;
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) {
      std::perror("wait4");
      return 1;
    }
    nanosleep(&interval, nullptr);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("peak_anon_kib=%ld threads=%ld samples=%ld wall_s=%.3f user_s=%.3f sys_s=%.3f maxrss_kib=%ld exit=%d\n",
              peak, threads, samples, wall, usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
              usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6, usage.ru_maxrss, exitCode);
  return exitCode;
}

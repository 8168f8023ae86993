// vyr32c on a terminal, stopped by a signal once its progress line shows.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TestFolders.h"
#include "vyr32c/ConsoleRun.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;

// Reads what the terminal shows until `until` appears (or, with an empty `until`, to the end).
bool ReadTerminal(int master, std::string& shown, const std::string& until) {
  for (;;) {
    if (!until.empty() && shown.find(until) != std::string::npos) return true;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return until.empty();  // EIO once the program has ended
    shown.append(buffer, static_cast<size_t>(n));
  }
}

TEST(ConsoleStop, SignalStopsTheScanAndTheSummaryIsWritten) {
  const std::string program = vyrtest::MakeConsoleFolder();
  const std::string corpus = vyrtest::MakeTempDir();
  for (int i = 0; i < kFiles; ++i) {
    const std::string dir = corpus + "/d" + std::to_string(i % 10);
    fs::create_directories(dir);
    vyrtest::WriteFile(dir + "/f" + std::to_string(i) + ".bin", std::string(1024, 'v'));
  }
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string work = vyrtest::MakeTempDir();
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(work.c_str()) != 0) _exit(120);
      const std::string exe = program + "/vyr32c";
      execl(exe.c_str(), "vyr32c", corpus.c_str(), "/ALL", "/R", "/log=stop.log",
            static_cast<char*>(nullptr));
      _exit(121);
    }
    std::string shown;
    const bool progress = ReadTerminal(master, shown, "Files: ");
    kill(pid, signal);
    ReadTerminal(master, shown, "");
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(progress) << shown;
    vyrtest::ExpectNoSanitizerReport(shown);
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), 0);  // its usual status: nothing was found

    const std::string log = vyrtest::ReadFile(work + "/stop.log");
    EXPECT_NE(log.find("(the scan was stopped before the end)"), std::string::npos) << log;
    const int files = vyrtest::LogCount(log, "Files");
    EXPECT_GE(files, 0);
    EXPECT_LT(files, kFiles);
    // The terminal shows the same summary below the progress line.
    EXPECT_NE(shown.find("stopped before the end"), std::string::npos);
  }
}

}  // namespace

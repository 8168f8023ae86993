// A chain of folders far deeper than a path may be long, walked by the built vyr32c.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "bases/samples/DemoSamples.h"
#include "support/ArchiveMaker.h"
#include "support/TestFolders.h"
#include "vyr32c/ConsoleRun.h"

namespace {

void WriteAt(int folderFd, const char* name, const std::string& bytes) {
  const int fd = openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string ReadAt(int folderFd, const char* name) {
  const int fd = openat(folderFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  close(fd);
  return bytes;
}

// 10,000 folders deep the whole path is some 20,000 bytes, five times what the system opens.
// Everything at the bottom is found, named by its whole path, and cured where it lies, with
// a descriptor limit far below the depth.
TEST(ConsoleDeep, AChainDeeperThanAPathMayBeLongIsWalkedToTheBottom) {
  constexpr int kDepth = 10000;
  const std::string program = vyrtest::MakeConsoleFolder();
  const std::string work = vyrtest::MakeTempDir();
  const std::string top = vyrtest::MakeTempDir() + "/deep";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string bottom = top;
  for (int i = 0; i < kDepth && fd >= 0; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    bottom += "/d";
  }
  ASSERT_GE(fd, 0);
  const std::string host = vyrdemo::DemoHost();
  WriteAt(fd, "eicar.com", vyrdemo::EicarTestFile());
  WriteAt(fd, "demo-appended.exe", vyrdemo::InfectAppended(host));
  WriteAt(fd, "members.zip", vyrtest::MakeArchive({"zip"}, {{"inner.com", vyrdemo::EicarTestFile()}}));

  const auto r = vyrtest::RunConsole(
      program, {QString::fromStdString(top), "/ALL", "/R", "/AR", "/CU", "/log=deep.log"}, work,
      {"prlimit", "--nofile=256"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string log = vyrtest::ReadFile(work + "/deep.log");
  EXPECT_NE(log.find("\n" + bottom + "/eicar.com\t - infected: EICAR-Test-File  not curable\n"),
            std::string::npos);
  EXPECT_NE(log.find("\n" + bottom + "/demo-appended.exe\t - infected: Demo.Append  cured\n"),
            std::string::npos);
  EXPECT_NE(log.find("\n" + bottom + "/members.zip/inner.com\t - infected: EICAR-Test-File  archive member\n"),
            std::string::npos);
  EXPECT_EQ(log.find("/proc/self/fd"), std::string::npos);
  EXPECT_EQ(vyrtest::LogCount(log, "Folders"), kDepth);
  EXPECT_EQ(vyrtest::LogCount(log, "Not scanned"), 0);
  EXPECT_EQ(vyrtest::LogCount(log, "Cured"), 1);
  EXPECT_TRUE(ReadAt(fd, "demo-appended.exe") == host) << "not cured in its own folder";
  close(fd);
  // rm walks by descriptors too.
  EXPECT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);
}

}  // namespace

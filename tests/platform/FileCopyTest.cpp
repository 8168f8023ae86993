// Copies named by a user or a task: a new regular file or nothing, never through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/FileCopy.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

QByteArray Bytes(const std::string& s) { return QByteArray::fromStdString(s); }

TEST(FileCopy, CopiesBytesAndPermissionsToANewFile) {
  const std::string dir = vyrtest::MakeTempDir();
  vyrtest::WriteFile(dir + "/a", "program bytes");
  ASSERT_EQ(chmod((dir + "/a").c_str(), 0750), 0);
  ASSERT_TRUE(CopyFileNoOverwrite(Bytes(dir + "/a"), Bytes(dir + "/b")));
  EXPECT_EQ(vyrtest::ReadFile(dir + "/b"), "program bytes");
  struct stat st {};
  ASSERT_EQ(lstat((dir + "/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// Whatever stands at the target's name stays as it is; nothing is followed, nothing waited on.
TEST(FileCopy, NeverWritesThroughWhatStandsAtTheTarget) {
  const std::string dir = vyrtest::MakeTempDir();
  vyrtest::WriteFile(dir + "/source", "copy me");
  const std::string target = dir + "/target";
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"link to a file", [&] { fs::create_symlink(dir + "/victim", target); }},
      {"dangling link", [&] { fs::create_symlink(dir + "/made", target); }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(target.c_str(), 0600), 0); }},
      {"existing file", [&] { vyrtest::WriteFile(target, "mine"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vyrtest::WriteFile(dir + "/victim", "keep");
    c.plant();
    const fs::file_status before = fs::symlink_status(target);
    EXPECT_FALSE(CopyFileNoOverwrite(Bytes(dir + "/source"), Bytes(target)));
    EXPECT_EQ(fs::symlink_status(target).type(), before.type());
    EXPECT_EQ(vyrtest::ReadFile(dir + "/victim"), "keep");
    EXPECT_FALSE(fs::exists(dir + "/made"));
    if (fs::is_regular_file(fs::symlink_status(target))) {
      EXPECT_EQ(vyrtest::ReadFile(target), "mine");
    }
    fs::remove(target);
  }
}

// A source that is a link or a FIFO is not copied, and no target is left.
TEST(FileCopy, CopiesOnlyARegularSource) {
  const std::string dir = vyrtest::MakeTempDir();
  vyrtest::WriteFile(dir + "/real", "bytes");
  fs::create_symlink(dir + "/real", dir + "/link");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);  // no writer: reading would wait
  fs::create_directory(dir + "/folder");
  for (const char* source : {"link", "fifo", "folder", "missing"}) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(CopyFileNoOverwrite(Bytes(dir + "/" + source), Bytes(dir + "/copy")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/copy")));
  }
}

}  // namespace

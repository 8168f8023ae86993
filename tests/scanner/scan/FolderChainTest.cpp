// The walk's chain of folder descriptors: bounded however deep it goes, and never led elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/TestFolders.h"
#include "scanner/scan/FolderChain.h"

namespace fs = std::filesystem;

namespace {

ino_t InodeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Down a chain far deeper than the limit and back up: at most the limit stays open, and every
// folder found again on the way up is the one that was entered.
TEST(FolderChain, GoesDeeperThanItsDescriptorsAndFindsEachFolderAgain) {
  const std::string top = vyrtest::MakeTempDir();
  constexpr int kDepth = 300;
  std::string path = top;
  std::vector<ino_t> inodes;
  for (int i = 0; i < kDepth; ++i) {
    path += "/d";
    fs::create_directory(path);
    fs::create_directory(path + "/side");  // every level has more to walk later
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    inodes.push_back(st.st_ino);
  }
  FolderChain chain(4);
  ASSERT_TRUE(chain.Begin(QByteArray::fromStdString(top)));
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(chain.Enter("d")) << i << ": " << std::strerror(errno);
    EXPECT_LE(chain.OpenCount(), 4u);
  }
  for (int i = kDepth - 1; i >= 0; --i) {
    const int fd = chain.Fd();
    ASSERT_GE(fd, 0) << i;
    EXPECT_EQ(InodeOf(fd), inodes[i]) << i;
    // The way a walk goes on from there: into the next subfolder of the level in hand.
    ASSERT_TRUE(chain.Enter("side")) << i;
    chain.Leave();
    EXPECT_LE(chain.OpenCount(), 4u);
    chain.Leave();
  }
  EXPECT_EQ(chain.Depth(), 1u);
}

TEST(FolderChain, AFolderSwappedMeanwhileOrALinkIsNotWalked) {
  const std::string top = vyrtest::MakeTempDir();
  fs::create_directories(top + "/a/b/c");
  fs::create_directory(top + "/elsewhere");
  fs::create_directory_symlink(top + "/elsewhere", top + "/link");

  FolderChain chain(2);
  ASSERT_TRUE(chain.Begin(QByteArray::fromStdString(top)));
  EXPECT_FALSE(chain.Enter("link"));
  EXPECT_EQ(errno, ELOOP);  // said as what it is
  EXPECT_EQ(chain.Depth(), 1u);

  ASSERT_TRUE(chain.Enter("a"));
  ASSERT_TRUE(chain.Enter("b"));
  ASSERT_TRUE(chain.Enter("c"));  // "a" and "b" are closed now
  fs::rename(top + "/a/b", top + "/a/b-moved");
  fs::create_directory(top + "/a/b");
  chain.Leave();
  EXPECT_EQ(chain.Fd(), -1);
  EXPECT_EQ(errno, ESTALE);

  // Swapped for a link: not followed either.
  FolderChain other(2);
  ASSERT_TRUE(other.Begin(QByteArray::fromStdString(top)));
  ASSERT_TRUE(other.Enter("a"));
  ASSERT_TRUE(other.Enter("b-moved"));
  ASSERT_TRUE(other.Enter("c"));
  fs::rename(top + "/a", top + "/a-moved");
  fs::create_directory_symlink(top + "/a-moved", top + "/a");
  other.Leave();
  EXPECT_EQ(other.Fd(), -1);
  EXPECT_EQ(errno, ELOOP);  // said as what it is
}

}  // namespace

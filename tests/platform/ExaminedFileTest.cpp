/*
 * Checks that removing a file a scan examined is tied to stamps taken when it was examined: a
 * folder stamp and a file stamp, both from lstat. RemoveExaminedFile compares them at removal, so
 * a swapped folder, a replaced or rewritten file, or a moved file makes it refuse with the errno
 * each case names. Each case builds a fresh temp tree with a decoy x.exe under elsewhere and
 * checks that the decoy always survives. The second test checks that the text form carrying a
 * stamp pair across restarts parses back, and that malformed text does not.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/posix/ExaminedFile.h"
#include "platform/posix/SafeOpen.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a link is stamped itself rather than what it names; on failure the path is
// reported, but the zero-filled stat is still stamped.
posix::FileStamp Stamp(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return posix::FileStamp::Of(st);
}

}  // namespace

// Removing what a scan examined: only that file, only in the folder it was found in.
TEST(ExaminedFile, RemovesOnlyTheFileExaminedInTheFolderItWasFoundIn) {
  enum class Then { Nothing, FolderSwappedForLink, FileReplaced, FileChanged, FileMoved };
  struct Case {
    const char* name;
    bool known;
    Then then;
    int error;  // 0: removed
  } cases[] = {
      {"unchanged", true, Then::Nothing, 0},
      {"folder swapped for a link", true, Then::FolderSwappedForLink, posix::kChangedSinceExamined},
      {"file replaced", true, Then::FileReplaced, posix::kChangedSinceExamined},
      {"file written", true, Then::FileChanged, posix::kChangedSinceExamined},
      {"file moved away", true, Then::FileMoved, ENOENT},
      {"unknown, plain path", false, Then::Nothing, 0},
      {"unknown, link on the path", false, Then::FolderSwappedForLink, ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = vyrtest::MakeTempDir();
    fs::create_directories(dir + "/att/dir");
    fs::create_directories(dir + "/elsewhere");
    const std::string file = dir + "/att/dir/x.exe";
    vyrtest::WriteFile(file, "examined");
    vyrtest::WriteFile(dir + "/elsewhere/x.exe", "other");
    posix::ExaminedFile examined;
    // Only known cases carry stamps; an unknown ExaminedFile is default-built, and the expected
    // results then show a plain path removed and a link on the path refused with ELOOP.
    if (c.known) examined = {Stamp(dir + "/att/dir"), Stamp(file)};
    switch (c.then) {
      case Then::Nothing: break;
      case Then::FolderSwappedForLink:
        // After the swap, att/dir names elsewhere, so the same path reaches the decoy x.exe, which
        // the stamps of the old folder must not match.
        fs::rename(dir + "/att/dir", dir + "/att/dir.old");
        fs::create_directory_symlink(dir + "/elsewhere", dir + "/att/dir");
        break;
      case Then::FileReplaced:
        vyrtest::WriteFile(file + ".new", "examined");
        fs::rename(file + ".new", file);
        break;
      case Then::FileChanged:
        usleep(10000);  // a later status-change time, on any clock granularity of the test's disk
        vyrtest::WriteFile(file, "written since");
        break;
      case Then::FileMoved: fs::rename(file, file + ".moved"); break;
    }
    // Cleared so that a value left by an earlier call cannot pass for the expected error.
    errno = 0;
    const bool removed = posix::RemoveExaminedFile(file, examined);
    EXPECT_EQ(removed, c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error) << posix::ErrorText(errno);
    }
    EXPECT_EQ(vyrtest::ReadFile(dir + "/elsewhere/x.exe"), "other");
    // symlink_status is used so that a link left at the path still counts as existing.
    if (removed)
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    else
      EXPECT_TRUE(fs::exists(c.then == Then::FileMoved ? file + ".moved" : file));
  }
}

TEST(ExaminedFile, ItsTextAcrossRestartsReadsBackAndNothingElseDoes) {
  // Folder device 7, inode 12 and change time 0; file device 7, inode 34 and a change time in
  // nanoseconds.
  const posix::ExaminedFile examined{{7, 12, 0}, {7, 34, 1'700'000'000'123456789}};
  const std::optional<posix::ExaminedFile> back =
      posix::ExaminedFile::Parse(examined.TextAcrossRestarts());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->folder.device, 0u) << "a device number may change at a restart";
  EXPECT_EQ(back->folder.inode, 12u);
  EXPECT_EQ(back->file.inode, 34u);
  EXPECT_EQ(back->file.changedNs, 1'700'000'000'123456789);
  // Matches still accepts the parsed stamp, although its device reads 0 and the original's is 7.
  EXPECT_TRUE(back->file.Matches(examined.file));
  // Rejected: empty text, one number too few or too many, a non-digit, all zeros, and a leading
  // blank.
  for (const char* text : {"", "folder 12 file 34", "folder 12 file 34 5 6", "folder x file 34 5",
                           "folder 0 file 0 0", " folder 12 file 34 5"})
    EXPECT_FALSE(posix::ExaminedFile::Parse(text).has_value()) << text;
}

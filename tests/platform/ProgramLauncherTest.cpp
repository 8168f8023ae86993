/*
 * Tests DetachedLauncher::Start, which takes a program path, an argument list and a working folder
 * and returns a result holding a started flag and an error text. A shell script writes down its
 * working folder, whether it has a terminal, and its arguments, and the test compares that record
 * with what was passed. Other cases check the error text when the program is missing, has no
 * execute bit, or the working folder does not exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>

#include "platform/ProgramLauncher.h"
#include "support/TestFolders.h"

TEST(ProgramLauncher, StartsWithTheArgumentVectorInTheFolderWithoutATerminal) {
  const std::string folder = vyrtest::MakeTempDir();
  const std::string program = folder + "/record";
  // Writes where it ran, whether it has a terminal, and one argument per line.
  vyrtest::WriteFile(program,
                     "#!/bin/sh\n"
                     "{ pwd; if : >/dev/tty 2>/dev/null; then echo tty; else echo no-tty; fi;"
                     " for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > out.tmp\n"
                     "mv out.tmp out\n");
  // Without the execute bit the start would fail in the same way as the plain file in the next
  // test.
  chmod(program.c_str(), 0755);
  DetachedLauncher launcher;
  const auto result = launcher.Start(QByteArray::fromStdString(program),
                                     {"/data/My Files", "$(touch hacked)", "a;b", "", "/log=log/x y.log"},
                                     QByteArray::fromStdString(folder));
  ASSERT_TRUE(result.started) << result.error;
  // Start returns without waiting for the child, so the test polls for up to ten seconds. The
  // script writes out.tmp and renames it, so "out" only appears once it is complete.
  QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(folder + "/out"), 10000);
  EXPECT_EQ(vyrtest::ReadFile(folder + "/out"),
            folder + "\nno-tty\n/data/My Files\n$(touch hacked)\na;b\n\n/log=log/x y.log\n");
  // Each argument reaches the script as one word with no shell in between, so the substitution
  // text is printed and never run.
  EXPECT_FALSE(std::filesystem::exists(folder + "/hacked"));
}

TEST(ProgramLauncher, ReportsWhyNothingStarted) {
  const std::string folder = vyrtest::MakeTempDir();
  DetachedLauncher launcher;
  // An existing folder such as "/" is given so that only the missing program can make the start
  // fail.
  const auto missing = launcher.Start(QByteArray::fromStdString(folder + "/none"), {}, "/");
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.error.empty());

  vyrtest::WriteFile(folder + "/plain", "not a program");
  chmod((folder + "/plain").c_str(), 0644);
  const auto plain = launcher.Start(QByteArray::fromStdString(folder + "/plain"), {}, "/");
  EXPECT_FALSE(plain.started);
  EXPECT_EQ(plain.error, "Permission denied");  // root too: no execute bit at all

  const auto noFolder =
      launcher.Start("/bin/true", {}, QByteArray::fromStdString(folder + "/no/such/folder"));
  EXPECT_FALSE(noFolder.started);
  EXPECT_EQ(noFolder.error, "No such file or directory");
}

/*
 * Tests the scheduler's side of running the console scanner. ConsoleScanner reports a defect
 * unless vyr32c in its folder is an executable file whose SHA-256 matches the one in
 * vyr32c.sha256. Arguments turns a scheduled task into the scanner's argument list.
 * TaskLogFileName turns a task name into a single file name inside the log folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <filesystem>
#include <set>

#include "scheduler/core/ConsoleScanner.h"
#include "scheduler/core/TaskLogName.h"
#include "support/TestFolders.h"

namespace {

const std::string kProgram = "#!/bin/sh\nexit 0\n";

// Builds a line in sha256sum's format: the lower-case hex digest, two blanks, the file name and a
// newline.
std::string Sha256Line(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
             .toHex()
             .toStdString() +
         "  vyr32c\n";
}

}  // namespace

TEST(ConsoleScanner, IntactOnlyWhenExecutableAndItsDigestMatches) {
  struct Case {
    const char* what;
    bool program;
    mode_t mode;
    std::string digestFile;  // empty: none
    bool intact;
  };
  // Only the first two cases are intact, since an upper-case digest still matches. A missing or
  // non-executable program, no digest file, a digest of other bytes, or a digest cut to 40
  // characters each give a defect.
  const Case cases[] = {
      {"intact", true, 0755, Sha256Line(kProgram), true},
      {"upper-case digest", true, 0755,
       QByteArray::fromStdString(Sha256Line(kProgram)).toUpper().toStdString(), true},
      {"missing", false, 0755, Sha256Line(kProgram), false},
      {"not executable", true, 0644, Sha256Line(kProgram), false},
      {"no digest file", true, 0755, "", false},
      {"other digest", true, 0755, Sha256Line("#!/bin/sh\nrm -rf ~\n"), false},
      {"digest cut short", true, 0755, Sha256Line(kProgram).substr(0, 40), false},
  };
  for (const Case& c : cases) {
    const std::string folder = vyrtest::MakeTempDir();
    if (c.program) {
      vyrtest::WriteFile(folder + "/vyr32c", kProgram);
      // Writing first and calling chmod after gives the case's exact mode, 0755 or 0644.
      chmod((folder + "/vyr32c").c_str(), c.mode);
    }
    if (!c.digestFile.empty()) vyrtest::WriteFile(folder + "/vyr32c.sha256", c.digestFile);
    const ConsoleScanner scanner(QByteArray::fromStdString(folder));
    EXPECT_EQ(!scanner.Defect().has_value(), c.intact) << c.what;
  }
  // A folder by the program's name is no program.
  const std::string folder = vyrtest::MakeTempDir();
  std::filesystem::create_directory(folder + "/vyr32c");
  vyrtest::WriteFile(folder + "/vyr32c.sha256", Sha256Line(""));
  // A directory named vyr32c is refused even with a digest file beside it.
  EXPECT_TRUE(ConsoleScanner(QByteArray::fromStdString(folder)).Defect().has_value());
}

TEST(ConsoleScanner, ArgumentsKeepBlanksInsideTheirArgument) {
  ScheduledTask task;
  task.number = 3;
  task.path = "/home/u/My Files";
  task.param = "/ALL /CC /AR  /R /H0";
  task.name = "Disk C";
  // The path stays one argument with its blank. The parameters split on blanks, and the double
  // blank gives no empty argument. Then /sched: carries the second argument and the task number,
  // and /log= names the file TaskLogFileName makes from the task name.
  EXPECT_EQ(ConsoleScanner::Arguments(task, 1234),
            (QList<QByteArray>{"/home/u/My Files", "/ALL", "/CC", "/AR", "/R", "/H0", "/sched:1234:3",
                               "/log=log/Disk C.log"}));
  ScheduledTask bare;
  bare.number = 1;
  bare.path = "/";
  bare.param = "/R";
  // With no name set, the log file is report.txt.log.
  EXPECT_EQ(ConsoleScanner::Arguments(bare, 7),
            (QList<QByteArray>{"/", "/R", "/sched:7:1", "/log=log/report.txt.log"}));
}

TEST(TaskLogName, EveryNameGivesItsOwnFileDirectlyInTheLogFolder) {
  using namespace std::string_literals;
  const std::string longAscii(300, 'x');
  std::string longCyrillic;
  for (int i = 0; i < 140; ++i) longCyrillic += "\xD0\x94";  // 280 bytes
  struct Case {
    std::string name;
    const char* expected;  // nullptr: shortened, checked below
  };
  const Case cases[] = {
      {"Disk C", "Disk C.log"},
      {"\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA D", "\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA D.log"},
      {"report.txt", "report.txt.log"},
      {"a..b.", "a..b..log"},
      {"../../escape", "%2E.%2F..%2Fescape.log"},
      {"sub/dir/name", "sub%2Fdir%2Fname.log"},
      {".hidden", "%2Ehidden.log"},
      {"..", "%2E..log"},
      {".", "%2E.log"},
      {"a/b", "a%2Fb.log"},
      {"a%2Fb", "a%252Fb.log"},
      {"a\0b"s, "a%00b.log"},
      {std::string(251, 'y'), nullptr},  // 255 bytes with the suffix: kept
      {std::string(252, 'y'), nullptr},
      {longAscii, nullptr},
      {longAscii.substr(0, 299) + "z", nullptr},
      {longCyrillic, nullptr},
      {std::string(240, 'q') + "/" + std::string(40, 'q'), nullptr},
  };
  const std::string log = vyrtest::MakeTempDir() + "/log";
  std::filesystem::create_directory(log);
  std::set<QByteArray> seen;
  for (const Case& c : cases) {
    const QByteArray file = TaskLogFileName(c.name);
    SCOPED_TRACE(c.name.size() > 40 ? c.name.substr(0, 40) + "..." : c.name);
    if (c.expected) {
      EXPECT_EQ(file, QByteArray(c.expected));
    }
    EXPECT_LE(file.size(), 255);
    EXPECT_TRUE(file.endsWith(".log"));
    EXPECT_FALSE(file.contains('/'));
    EXPECT_FALSE(file.contains('\0'));
    EXPECT_FALSE(file.startsWith('.'));
    EXPECT_TRUE(QUtf8StringView(file).isValidUtf8());
    // Names with no %, /, NUL or dot that fit in 255 bytes with .log stay as they are; the s
    // suffix keeps the NUL inside the searched set.
    if (c.name.size() + 4 <= 255 && c.name.find_first_of("%/\0."s) == std::string::npos) {
      EXPECT_EQ(file, QByteArray::fromStdString(c.name) + ".log");  // ordinary: unchanged
    }
    if (c.name.size() + 4 > 255) {
      EXPECT_TRUE(file.contains("%~"));
    }
    // Every case must get a different file, including longAscii and its copy that differs only in
    // the last character, so shortening keeps the names apart.
    EXPECT_TRUE(seen.insert(file).second) << "shared: " << file.toStdString();
    EXPECT_EQ(TaskLogFileName(c.name), file);  // the same name, the same file, every time
    // The system takes it as one new file in the log folder.
    vyrtest::WriteFile(log + "/" + file.toStdString(), "x");
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(log)) files += entry.is_regular_file();
  EXPECT_EQ(files, std::size(cases));
  // The log folder sits in a fresh temporary folder, so a single entry in the parent shows that no
  // name escaped the log folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(log + "/.."),
                          std::filesystem::directory_iterator()),
            1);  // nothing beside the log folder
}

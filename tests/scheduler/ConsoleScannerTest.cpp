#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <filesystem>

#include "scheduler/core/ConsoleScanner.h"
#include "support/TestFolders.h"

namespace {

const std::string kProgram = "#!/bin/sh\nexit 0\n";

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
  EXPECT_TRUE(ConsoleScanner(QByteArray::fromStdString(folder)).Defect().has_value());
}

TEST(ConsoleScanner, ArgumentsKeepBlanksInsideTheirArgument) {
  ScheduledTask task;
  task.number = 3;
  task.path = "/home/u/My Files";
  task.param = "/ALL /CC /AR  /R /H0";
  task.name = "Disk C";
  EXPECT_EQ(ConsoleScanner::Arguments(task, 1234),
            (QList<QByteArray>{"/home/u/My Files", "/ALL", "/CC", "/AR", "/R", "/H0", "/sched:1234:3",
                               "/log=log/Disk C.log"}));
  ScheduledTask bare;
  bare.number = 1;
  bare.path = "/";
  bare.param = "/R";
  EXPECT_EQ(ConsoleScanner::Arguments(bare, 7),
            (QList<QByteArray>{"/", "/R", "/sched:7:1", "/log=log/report.txt.log"}));
}

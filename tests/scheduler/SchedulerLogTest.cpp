/*
 * Checks SchedulerLog against a fake clock. A line gets a "date time : " prefix in the locale's
 * short format and ends in CRLF. Nothing is written before a file is set or when the log folder is
 * missing. A symbolic link or a FIFO at the log path is never written through.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "scheduler/core/SchedulerLog.h"
#include "support/TestFolders.h"
#include "tests/scheduler/SchedulerFakes.h"

TEST(SchedulerLog, LinesWithAndWithoutTheStamp) {
  const std::string folder = vyrtest::MakeTempDir();
  std::filesystem::create_directory(folder + "/log");
  FakeClock clock(QDateTime(QDate(2001, 3, 5), QTime(12, 29, 58)));
  const UserFormats formats{QLocale(QStringLiteral("ru_RU"))};
  SchedulerLog log(clock, formats);
  // The system log lives at <folder>/log/system.log.
  const QByteArray path = SchedulerLog::SystemLogPath(QByteArray::fromStdString(folder));
  EXPECT_EQ(path.toStdString(), folder + "/log/system.log");

  log.WriteLogLine("before any file");  // no current file: nothing
  log.SetLogFile(path);
  EXPECT_TRUE(log.TimeStamp());
  log.WriteLogLine("Scheduler started");
  clock.Set(QDateTime(QDate(2001, 3, 6), QTime(0, 0)));
  log.WriteLogLine("Start Tested C:\\");  // exactly midnight: the date alone
  // One millisecond after midnight the time is printed as 00:00:00, so the time is dropped only
  // when it is exactly zero.
  clock.Set(QDateTime(QDate(2001, 3, 6), QTime(0, 0, 0, 1)));
  log.WriteLogLine("Close Tested \xD0\x94\xD0\xB8\xD1\x81\xD0\xBA");
  log.WriteLogLine("");  // an empty text is written bare
  // With the stamp off, both the date and the " : " separator are dropped.
  log.SetTimeStamp(false);
  log.WriteLogLine("Scheduler stoped");

  // Non-ASCII bytes in a line reach the file unchanged.
  EXPECT_EQ(vyrtest::ReadFile(folder + "/log/system.log"),
            "05.03.2001 12:29:58 : Scheduler started\r\n"
            "06.03.2001 : Start Tested C:\\\r\n"
            "06.03.2001 00:00:00 : Close Tested \xD0\x94\xD0\xB8\xD1\x81\xD0\xBA\r\n"
            "\r\n"
            "Scheduler stoped\r\n");
}

TEST(SchedulerLog, WithoutTheLogFolderNothingIsWrittenOrCreated) {
  const std::string folder = vyrtest::MakeTempDir();
  FakeClock clock(QDateTime(QDate(2001, 3, 5), QTime(12, 0)));
  const UserFormats formats{QLocale::c()};
  SchedulerLog log(clock, formats);
  log.SetLogFile(SchedulerLog::SystemLogPath(QByteArray::fromStdString(folder)));
  log.WriteLogLine("Scheduler started");
  // Neither the log folder nor the file is created.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(SchedulerLog, NeverWritesThroughALinkOrIntoAFifo) {
  const std::string folder = vyrtest::MakeTempDir();
  std::filesystem::create_directory(folder + "/log");
  vyrtest::WriteFile(folder + "/elsewhere", "kept\n");
  FakeClock clock(QDateTime(QDate(2001, 3, 5), QTime(12, 0)));
  const UserFormats formats{QLocale::c()};
  SchedulerLog log(clock, formats);
  const QByteArray path = SchedulerLog::SystemLogPath(QByteArray::fromStdString(folder));
  log.SetLogFile(path);

  // The link is planted after SetLogFile, so the check must happen at each write, not when the
  // file is set.
  std::filesystem::create_symlink(folder + "/elsewhere", path.toStdString());
  log.WriteLogLine("Scheduler started");
  EXPECT_EQ(vyrtest::ReadFile(folder + "/elsewhere"), "kept\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path.toStdString()));

  std::filesystem::remove(path.toStdString());
  // A FIFO now takes the log file's place.
  ASSERT_EQ(mkfifo(path.constData(), 0644), 0);
  log.WriteLogLine("Scheduler started");  // returns at once: no reader is waited for
  EXPECT_TRUE(std::filesystem::is_fifo(path.toStdString()));
}

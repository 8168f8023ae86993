/*
 * Each test builds an argument list with Parse and checks the ParsedCommand that ParseCommandLine
 * returns: on success its command is set, and on refusal the command is empty and the error is
 * not. Together the tests cover switches written in any case and order, the defaults, a later
 * switch overriding an earlier one, malformed switches, and a relative object turned into an
 * absolute path.
 */
#include <gtest/gtest.h>

#include "vyr32c/ConsoleCommand.h"

namespace {

ParsedCommand Parse(std::initializer_list<const char*> args) {
  QList<QByteArray> list;
  for (const char* a : args) list << QByteArray(a);
  return ParseCommandLine(list);
}

// "/Cc" means cure or delete and "/h0" turns heuristics off. "/SCHED:4021:3" splits into handle
// 4021 and task 3.
TEST(ConsoleCommand, SwitchesInAnyCaseAndOrder) {
  const ParsedCommand p =
      Parse({"/data/My Files", "/all", "/Cc", "/aR", "/r", "/h0", "/SCHED:4021:3",
             "/LOG=log/Disk C.log", "/t:3"});
  ASSERT_TRUE(p.command) << p.error.toStdString();
  const ConsoleCommand& c = *p.command;
  EXPECT_EQ(c.object, "/data/My Files");
  EXPECT_EQ(c.files, FileChoice::All);
  EXPECT_EQ(c.action, InfectedAction::CureOrDelete);
  EXPECT_TRUE(c.archives);
  EXPECT_TRUE(c.subfolders);
  EXPECT_FALSE(c.heuristics);
  ASSERT_TRUE(c.notice);
  EXPECT_EQ(c.notice->handle, 4021u);
  EXPECT_EQ(c.notice->task, 3u);
  EXPECT_EQ(c.logPath, "log/Disk C.log");  // the name keeps its case and blank
  EXPECT_EQ(c.threads, 3);
}

TEST(ConsoleCommand, DefaultsAndTheLaterSwitchWins) {
  const ParsedCommand none = Parse({"/x"});
  ASSERT_TRUE(none.command);
  EXPECT_EQ(none.command->files, FileChoice::Smart);
  EXPECT_EQ(none.command->action, InfectedAction::ReportOnly);
  EXPECT_FALSE(none.command->subfolders);
  EXPECT_TRUE(none.command->heuristics);
  EXPECT_FALSE(none.command->notice);
  EXPECT_EQ(none.command->threads, 0);  // one per core

  // The scheduler's "/R" after the action switch changes no action.
  const ParsedCommand later = Parse({"/x", "/ALL", "/EXE", "/CU", "/CD", "/R"});
  ASSERT_TRUE(later.command);
  // "/EXE" after "/ALL" leaves Programs, and "/CD" after "/CU" leaves DeleteAll.
  EXPECT_EQ(later.command->files, FileChoice::Programs);
  EXPECT_EQ(later.command->action, InfectedAction::DeleteAll);
}

TEST(ConsoleCommand, RefusesWhatItDoesNotKnow) {
  // The cases include an empty list, an empty object and a switch without its slash. "4294967296"
  // is one past the largest 32-bit handle. "/T:0" and "/T:257" are refused, while "/T:3" passes
  // above.
  const std::vector<std::vector<const char*>> refused = {
      {},
      {""},
      {"/x", "/CX"},
      {"/x", "ALL"},
      {"/x", "/log="},
      {"/x", "/sched:12"},
      {"/x", "/sched:a:1"},
      {"/x", "/sched:1:2:3"},
      {"/x", "/sched:-1:2"},
      {"/x", "/sched:../../tmp/s:1"},
      {"/x", "/sched:4294967296:1"},
      {"/x", "/sched:1:"},
      {"/x", "/T:0"},
      {"/x", "/T:"},
      {"/x", "/T:-2"},
      {"/x", "/T:257"},
      {"/x", "/T:2x"},
  };
  for (const auto& args : refused) {
    QList<QByteArray> list;
    for (const char* a : args) list << QByteArray(a);
    const ParsedCommand p = ParseCommandLine(list);
    // The message names the last argument, or nothing when the list is empty.
    EXPECT_FALSE(p.command) << (list.isEmpty() ? "" : list.last().toStdString());
    EXPECT_FALSE(p.error.isEmpty());
  }
}

TEST(ConsoleCommand, RelativeObjectBecomesAbsolute) {
  const ParsedCommand p = Parse({"some dir"});
  ASSERT_TRUE(p.command);
  // Only the leading slash and the tail are checked, since the absolute prefix depends on where
  // the test runs.
  EXPECT_TRUE(p.command->object.startsWith('/'));
  EXPECT_TRUE(p.command->object.endsWith("/some dir"));
}

}  // namespace

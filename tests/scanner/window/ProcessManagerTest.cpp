#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTableWidget>

#include "scanner/window/ProcessList.h"
#include "scanner/window/WindowRig.h"

namespace {
ProcessInfo Process(qint64 pid, const char* path, int threads, int priority, quint64 start) {
  ProcessInfo p;
  p.pid = pid;
  p.exePath = path;
  p.exeKnown = true;
  p.threads = threads;
  p.basePriority = priority;
  p.startTime = start;
  return p;
}

QStringList Row(QTableWidget* grid, int row) {
  QStringList cells;
  for (int c = 0; c < 4; ++c) cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
  return cells;
}
}  // namespace

TEST(ProcessManager, PriorityTextsFollowTheBasePriority) {
  EXPECT_EQ(PriorityText(4), QStringLiteral("[Idle]"));
  EXPECT_EQ(PriorityText(6), QString());
  EXPECT_EQ(PriorityText(8), QStringLiteral("[Normal]"));
  EXPECT_EQ(PriorityText(13), QStringLiteral("[High]"));
  EXPECT_EQ(PriorityText(24), QStringLiteral("[RealTime]"));
}

TEST(ProcessManager, TheToolsTabListsProcessesAndTerminatesOnlyTheChosenOne) {
  WindowRig rig;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  rig.processes.processes = {Process(10, self.c_str(), 8, 8, 100),
                             Process(11, "/usr/sbin/sshd", 1, 6, 200),
                             Process(12, "/opt/app/worker", 3, 13, 300)};
  TMainForm form(rig.Services({}, false));
  Start(form);
  auto* tabs = Find<QTabWidget>(form, "PageControl1");
  tabs->setCurrentIndex(3);
  auto* grid = Find<QTableWidget>(form, "StringGrid2");
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(Row(grid, 0), (QStringList{QString::fromStdString(self).section('/', -1), "8",
                                       "[Normal]", "ELF64"}));
  EXPECT_EQ(Row(grid, 1), (QStringList{"sshd", "1", "", ""}));
  grid->setCurrentCell(2, 0);
  EXPECT_EQ(Find<QLabel>(form, "Label21")->text(), QStringLiteral("/opt/app/worker"));

  // No: nothing is terminated, the sound plays and the list is rebuilt.
  rig.prompts.SetNextAnswer(Prompts::Button::No);
  rig.sounds.events.clear();
  form.Terminateprocess1Click();
  EXPECT_TRUE(rig.processes.terminated.isEmpty());
  EXPECT_TRUE(rig.sounds.events.contains(SoundEvent::KillProcess));
  EXPECT_TRUE(rig.prompts.asked.last().text.startsWith(QStringLiteral("Process: --> ")));

  // The chosen process ended and its id now names another program: it is left alone.
  grid->setCurrentCell(2, 0);
  rig.processes.processes[2] = Process(12, "/usr/bin/other", 1, 8, 999);
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  form.Terminateprocess1Click();
  EXPECT_TRUE(rig.processes.terminated.isEmpty());
  EXPECT_TRUE(rig.prompts.asked.last().text.contains(QStringLiteral("has ended")));

  // Yes on a process that is still the one listed ends it.
  grid->setCurrentCell(1, 0);
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  form.Terminateprocess1Click();
  EXPECT_EQ(rig.processes.terminated, (QList<qint64>{11}));
  EXPECT_EQ(grid->rowCount(), 2);
}

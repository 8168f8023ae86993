#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QRandomGenerator>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

#include "scanner/window/ProcessList.h"
#include "scanner/window/WindowRig.h"

using namespace scanner;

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

// The row whose program name is `name`, or -1.
int RowOf(QTableWidget* grid, const QString& name) {
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->item(r, 0) && grid->item(r, 0)->text() == name) return r;
  return -1;
}

// A copy of sleep under a name of its own, started at nice 15 (base priority 4, "[Idle]").
pid_t StartVictim(const std::string& program) {
  std::filesystem::copy_file("/bin/sleep", program);
  const pid_t pid = fork();
  if (pid == 0) {
    setpriority(PRIO_PROCESS, 0, 15);
    execl(program.c_str(), program.c_str(), "300", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Ends and reaps the victim when a check fails before the test did.
struct Reaper {
  pid_t pid;
  bool reaped = false;
  ~Reaper() {
    if (reaped || pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};
}  // namespace

TEST(ProcessManager, PriorityTextsFollowTheBasePriority) {
  EXPECT_EQ(PriorityText(4), QStringLiteral("[Idle]"));
  EXPECT_EQ(PriorityText(6), QString());
  EXPECT_EQ(PriorityText(8), QStringLiteral("[Normal]"));
  EXPECT_EQ(PriorityText(13), QStringLiteral("[High]"));
  EXPECT_EQ(PriorityText(24), QStringLiteral("[RealTime]"));
}

namespace {
// Another user's process, whose exe link cannot be read.
ProcessInfo Unreadable(qint64 pid, const char* command, const QByteArray& word) {
  ProcessInfo p = Process(pid, "", 2, 8, 500 + pid);
  p.exeKnown = false;
  p.commandName = command;
  p.commandWord = word;
  return p;
}
}  // namespace

TEST(ProcessManager, AProcessWithoutAReadableExeLinkIsNamedByItsCommand) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const QByteArray selfPath = QByteArray::fromStdString(self);
  const QString selfName = QString::fromStdString(self).section('/', -1);
  struct Case {
    ProcessInfo process;
    QString name;
    QByteArray shownPath;
    QString type;
  } cases[] = {
      {Process(1, self.c_str(), 1, 8, 1), selfName, selfPath, "ELF64"},
      {Unreadable(2, "bash", "-bash"), "bash", "", ""},
      {Unreadable(3, "sshd", "sshd:"), "sshd", "", ""},
      {Unreadable(4, "gnome-session-b", "/no/such/gnome-session-binary"),
       "gnome-session-binary", "/no/such/gnome-session-binary", ""},
      // The command line names a readable program file: its type is shown too.
      {Unreadable(5, selfName.left(15).toUtf8().constData(), selfPath), selfName, selfPath, "ELF64"},
      {Unreadable(6, "postgres", "/no/such/postgres"), "postgres",
       "/no/such/postgres", ""},
      {Unreadable(7, "init-renamed", "/no/such/init"), "init-renamed", "/no/such/init", ""},
      {Unreadable(8, "", "/opt/tool"), "tool", "/opt/tool", ""},
      {Unreadable(9, "lonely", ""), "lonely", "", ""},
  };
  ListedProcesses table;
  for (const Case& c : cases) table.processes.push_back(c.process);
  const QList<ProcessRow> rows = BuildProcessRows(table);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(rows[i].name, cases[i].name);
    EXPECT_EQ(rows[i].programPath, cases[i].shownPath);
    // The exe link alone names the process for the terminate check.
    EXPECT_EQ(rows[i].path, cases[i].process.exePath);
    EXPECT_EQ(rows[i].type, cases[i].type);
  }
}

TEST(ProcessManager, TheTerminateBoxesNameAnotherUsersProcessInTheWindowsLanguage) {
  WindowRig rig;
  rig.processes.processes = {Unreadable(40, "postgres", "/usr/lib/postgresql/15/bin/postgres")};
  rig.processes.refuse = {40};
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  Find<QAction>(form, "Russian1")->trigger();
  Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(3);
  auto* grid = Find<QTableWidget>(form, "StringGrid2");
  EXPECT_EQ(Row(grid, 0)[0], QStringLiteral("postgres"));
  grid->setCurrentCell(0, 0);
  EXPECT_EQ(Find<QLabel>(form, "Label21")->text(), QStringLiteral("/usr/lib/postgresql/15/bin/postgres"));

  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  form.Terminateprocess1Click();
  ASSERT_EQ(rig.prompts.asked.size(), 2);
  EXPECT_EQ(rig.prompts.asked[0].text,
            QStringLiteral("Process: --> postgres\n\r\n\rTerminateProcess \n\r"));
  EXPECT_EQ(rig.prompts.asked[1].icon, Prompts::Icon::Error);
  EXPECT_EQ(rig.prompts.asked[1].text,
            QString::fromUtf8("Процесс postgres (id 40) не удаётся завершить: нет прав на его "
                              "завершение, или он только что завершился."));

  // The process ended and its id now names another: the other box, in Ukrainian.
  Find<QAction>(form, "Ukraine1")->trigger();
  grid->setCurrentCell(0, 0);
  rig.processes.processes = {Unreadable(40, "bash", "-bash")};
  rig.processes.processes[0].startTime += 1000;
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  form.Terminateprocess1Click();
  ASSERT_EQ(rig.prompts.asked.size(), 4);
  EXPECT_EQ(rig.prompts.asked[3].text,
            QString::fromUtf8("Процес postgres (id 40) вже завершено; список оновлено."));
}

TEST(ProcessManager, TheToolsTabListsProcessesAndTerminatesOnlyTheChosenOne) {
  WindowRig rig;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  rig.processes.processes = {Process(10, self.c_str(), 8, 8, 100),
                             Process(11, "/usr/sbin/sshd", 1, 6, 200),
                             Process(12, "/opt/app/worker", 3, 13, 300)};
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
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

namespace {
// A name no other process of this machine has.
QString VictimName() {
  return QStringLiteral("vyrvictim%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                           QChar('0'));
}

// The process is listed once its exec has happened; the page rebuilds the list on Refresh. Its
// row, -1 when it never came.
int RowOnceListed(TMainForm& form, QTableWidget* grid, const QString& name) {
  int row = -1;
  for (int tries = 0; tries < 50 && row < 0; ++tries) {
    form.Refresh1Click();
    row = RowOf(grid, name);
    if (row < 0) usleep(20000);
  }
  return row;
}

// The scanner over the given process table, started, its process page in front.
struct ProcessPage {
  explicit ProcessPage(ProcessTable& processes) : services(WithTable(rig, processes)) {
    Start(form);
    Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(3);
  }
  static ScannerServices WithTable(WindowRig& rig, ProcessTable& processes) {
    ScannerServices services = rig.Services({}, false);
    services.processes = &processes;
    return services;
  }

  WindowRig rig;
  ScannerServices services;
  ScannerProgram scanner{services};
  TMainForm& form = scanner.Form();
  QTableWidget* grid = Find<QTableWidget>(form, "StringGrid2");
};
}  // namespace

TEST(ProcessManager, TheRealProcessesOfThisMachineAndOneThatIsTerminated) {
  const QString name = VictimName();
  const std::string program = vyrtest::MakeTempDir() + "/" + name.toStdString();
  const pid_t victim = StartVictim(program);
  ASSERT_GT(victim, 0);
  Reaper reaper{victim};
  SystemProcessTable real;
  ProcessPage page(real);
  WindowRig& rig = page.rig;
  TMainForm& form = page.form;
  QTableWidget* grid = page.grid;
  const int row = RowOnceListed(form, grid, name);
  ASSERT_GE(row, 0) << "the started process is not listed";
  EXPECT_GT(grid->rowCount(), 1) << "the other processes of this machine are listed too";
  // Those whose exe link is not ours to read (another user's, or init's in a container) are
  // named all the same.
  for (int r = 0; r < grid->rowCount(); ++r) EXPECT_FALSE(Row(grid, r)[0].isEmpty()) << "row " << r;
  EXPECT_EQ(Row(grid, row), (QStringList{name, "1", "[Idle]", "ELF64"}));
  grid->setCurrentCell(row, 0);
  EXPECT_EQ(Find<QLabel>(form, "Label21")->text(), QString::fromStdString(program));

  // No: it keeps running and the list is rebuilt, still showing it.
  rig.prompts.SetNextAnswer(Prompts::Button::No);
  form.Terminateprocess1Click();
  EXPECT_TRUE(Running(victim));
  EXPECT_GE(RowOf(grid, name), 0);

  // Yes: it ends, and the rebuilt list no longer shows it.
  grid->setCurrentCell(RowOf(grid, name), 0);
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  form.Terminateprocess1Click();
  int status = 0;
  ASSERT_EQ(waitpid(victim, &status, 0), victim);
  reaper.reaped = true;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(RowOf(grid, name), -1);
}

namespace {
// This machine's processes, one of them listed under another start time: as if the process
// listed had ended and the one now holding its id had taken it over since, after the list was
// built and after it was checked again.
struct IdTakenOver : ProcessTable {
  explicit IdTakenOver(pid_t taken) : taken(taken) {}
  std::optional<std::vector<ProcessInfo>> Snapshot() const override {
    auto snapshot = real.Snapshot();
    if (snapshot)
      for (ProcessInfo& p : *snapshot)
        if (p.pid == taken) p.startTime -= 1;
    return snapshot;
  }
  bool Terminate(qint64 pid, quint64 startTime) override { return real.Terminate(pid, startTime); }
  SystemProcessTable real;
  pid_t taken;
};
}  // namespace

TEST(ProcessManager, AProcessThatTookOverTheIdOfTheOneListedIsLeftRunning) {
  const QString name = VictimName();
  const std::string program = vyrtest::MakeTempDir() + "/" + name.toStdString();
  const pid_t victim = StartVictim(program);
  ASSERT_GT(victim, 0);
  Reaper reaper{victim};
  IdTakenOver processes(victim);
  ProcessPage page(processes);
  WindowRig& rig = page.rig;
  TMainForm& form = page.form;
  QTableWidget* grid = page.grid;
  const int row = RowOnceListed(form, grid, name);
  ASSERT_GE(row, 0) << "the started process is not listed";
  grid->setCurrentCell(row, 0);
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  rig.prompts.SetNextAnswer(Prompts::Button::Ok);
  form.Terminateprocess1Click();
  EXPECT_TRUE(Running(victim));
  ASSERT_EQ(rig.prompts.asked.size(), 2);
  EXPECT_EQ(rig.prompts.asked[1].text,
            QStringLiteral("The process %1 (id %2) cannot be terminated: it is not yours to end, "
                           "or it has just ended.")
                .arg(name)
                .arg(victim));
}

TEST(ProcessManager, CtrlTTerminatesOnTheFocusedGridAndStartsTheTestElsewhere) {
  WindowRig rig;
  rig.processes.processes = {Process(21, "/usr/bin/editor", 1, 8, 100),
                             Process(22, "/opt/app/worker", 3, 8, 200)};
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  form.Options().SoundEffects = false;
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const QByteArray folder = QByteArray::fromStdString(vyrtest::MakeTempDir());
  vyrtest::WriteFile((folder + "/a.exe").toStdString(), "x");
  Tick(form, folder);

  Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(3);
  auto* grid = Find<QTableWidget>(form, "StringGrid2");
  grid->setFocus();
  grid->setCurrentCell(1, 0);
  rig.prompts.SetNextAnswer(Prompts::Button::Yes);
  QTest::keyClick(grid, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(rig.processes.terminated, (QList<qint64>{22}));
  EXPECT_TRUE(rig.fake.calls.isEmpty()) << "no scan runs from the grid";

  Find<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
  auto* tree = Find<QTreeWidget>(form, "TreeView1");
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(rig.fake.calls.size(), 1);
  EXPECT_EQ(rig.processes.terminated, (QList<qint64>{22}));
  EXPECT_TRUE(rig.prompts.AllAnswersUsed());
}

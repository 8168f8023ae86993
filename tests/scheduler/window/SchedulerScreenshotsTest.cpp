#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>

#include "tests/scheduler/window/SchedulerWindowRig.h"

// Renders the task list and the editor on the offscreen platform; with VYR_SCREENSHOTS_DIR set
// (make screenshots), the pictures are written there for the README.
TEST(SchedulerScreenshots, TheTaskListAndTheEditorRender) {
  const QString folder = qEnvironmentVariable("VYR_SCREENSHOTS_DIR");
  if (!folder.isEmpty()) QDir().mkpath(folder);
  SchedulerWindowRig rig;
  rig.WriteTasks(ThreeTasks());
  rig.Start();
  auto save = [&](const char* name) {
    QTest::qWait(20);
    const QPixmap shot = rig.form().grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), rig.form().size());
    if (!folder.isEmpty()) {
      EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
    }
  };
  rig.Find<QTableWidget>("StringGrid1")->setCurrentCell(0, 0);
  save("scheduler-tasks");
  rig.Action("Edittask1")->trigger();
  save("scheduler-editor");
  rig.Action("Russian1")->trigger();
  rig.Find<QTabWidget>("PageControl1")->setCurrentIndex(0);
  save("scheduler-tasks-ru");
}

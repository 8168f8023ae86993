#include "common/window/FirstActivation.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

TEST(FirstActivation, TheStartUpRunsOnceWhetherTheDesktopActivatesTheWindowOrNot) {
  QWidget window;
  int runs = 0;
  windowkit::FirstActivation activation(window, [&runs] { ++runs; });
  EXPECT_FALSE(activation.Done());
  // Shown without being activated, the window still starts up, once.
  window.show();
  QTRY_COMPARE(runs, 1);
  EXPECT_TRUE(activation.Done());
  window.activateWindow();
  window.hide();
  window.show();
  activation.Run();
  QTest::qWait(20);
  EXPECT_EQ(runs, 1);

  // Brought up by the program before any event, it starts up there and not again.
  QWidget other;
  int otherRuns = 0;
  windowkit::FirstActivation otherActivation(other, [&otherRuns] { ++otherRuns; });
  otherActivation.Run();
  other.show();
  QTest::qWait(20);
  EXPECT_EQ(otherRuns, 1);
}

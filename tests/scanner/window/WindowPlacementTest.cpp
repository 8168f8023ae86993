/*
 * Checks where and how large the main window is shown, and what it stores when it closes. The pure
 * arithmetic in WindowPlacement is tested first. OuterToShow picks the outer rectangle from a
 * saved one and the available screen area. InnerSize, MinimumInner and Outer convert between the
 * rectangle with its frame and the inside, across the frame margins. The later tests start the
 * whole program with a WindowRig and wait on the offscreen platform until the frame is known. They
 * then compare frameGeometry with the Left, Top, Width and Height keys read back from Vyr32.ini
 * after Close.
 */
#include "scanner/window/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>

#include "platform/ProfileFile.h"
#include "scanner/window/WindowRig.h"

using namespace scanner;

// Found by argument lookup, where QRect lives.
static std::ostream& operator<<(std::ostream& out, const QRect& r) {
  // Prints x,y then width x height, so a failing case shows, for example, 451,266 425x430.
  return out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {
const QRect kScreen{0, 0, 1920, 1080};
const QRect kWorkArea{0, 28, 1920, 1052};  // a panel along the top
}  // namespace

TEST(WindowPlacement, TheOuterRectangleToShow) {
  struct Case {
    const char* what;
    std::optional<QRect> saved;
    QRect available;
    QRect shown;
  };
  // Each case traces one rule. With nothing saved, the default 451,266 425x430 is moved just
  // enough to fit, so on 800x600 it lands at 375,170 with its right and bottom on the edges. A
  // saved rectangle keeps its size but is pushed inside the area, so 100,1000 becomes 100,600 on a
  // screen 1080 high. The minimum 423x425 wins even over a smaller screen. An empty available area
  // leaves the saved rectangle as it is.
  const Case cases[] = {
      {"first start", std::nullopt, kScreen, {451, 266, 425, 430}},
      {"first start on a small screen", std::nullopt, {0, 0, 800, 600}, {375, 170, 425, 430}},
      {"first start on a screen below the minimum", std::nullopt, {0, 0, 400, 400},
       {0, 0, 423, 425}},
      {"saved place", QRect(100, 80, 640, 480), kScreen, {100, 80, 640, 480}},
      {"saved against the edges", QRect(1280, 600, 640, 480), kScreen, {1280, 600, 640, 480}},
      {"saved under the panel", QRect(100, 0, 640, 480), kWorkArea, {100, 28, 640, 480}},
      {"saved off the bottom", QRect(100, 1000, 640, 480), kScreen, {100, 600, 640, 480}},
      {"saved off the right and top", QRect(5000, -300, 640, 480), kScreen, {1280, 0, 640, 480}},
      {"saved larger than the screen", QRect(-50, -50, 3000, 2000), kScreen, kScreen},
      {"saved below the minimum", QRect(10, 10, 100, 100), kScreen, {10, 10, 423, 425}},
      {"saved without a size", QRect(10, 10, 0, 0), kScreen, {451, 266, 425, 430}},
      {"on a second screen", QRect(2000, 100, 640, 480), {1920, 0, 1280, 1024},
       {2000, 100, 640, 480}},
      {"no screen known", QRect(5000, 5000, 640, 480), QRect(), {5000, 5000, 640, 480}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowPlacement::OuterToShow(c.saved, c.available), c.shown) << c.what;
}

TEST(WindowPlacement, FrameArithmeticAndRoundTripsThatNeverCreep) {
  struct Frame {
    const char* what;
    QMargins margins;
  };
  const Frame frames[] = {{"no frame", {}},
                          {"1 px border", {1, 1, 1, 1}},
                          {"title bar", {1, 24, 1, 1}},
                          {"25 px frame", {25, 25, 25, 25}}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    // The designed sizes are outer: the inside gives up the frame.
    const QSize inner = WindowPlacement::InnerSize({425, 430}, f.margins);
    EXPECT_EQ(inner.grownBy(f.margins), QSize(425, 430));
    EXPECT_EQ(WindowPlacement::MinimumInner(f.margins).grownBy(f.margins), QSize(423, 425));

    // Save (the outer rectangle of the inside) and restore (the inside for that outer
    // rectangle, its frame's corner at the saved place), start after start.
    for (const QRect start : {QRect(451, 266, 425, 430), QRect(1280, 600, 640, 480),
                              QRect(0, 0, 1920, 1080)}) {
      QRect saved = start;
      // Twenty save and restore cycles must land back on the start. With the title bar frame
      // 1,24,1,1, the outer 451,266 425x430 gives an inside of 423x405 at 452,290, and Outer adds
      // the margins back to the same rectangle, so no pixel is gained or lost per start.
      for (int run = 0; run < 20; ++run) {
        const QRect outer = WindowPlacement::OuterToShow(saved, kScreen);
        const QRect inside(outer.topLeft() + QPoint(f.margins.left(), f.margins.top()),
                           WindowPlacement::InnerSize(outer.size(), f.margins));
        saved = WindowPlacement::Outer(inside, f.margins);
      }
      EXPECT_EQ(saved, start) << start;
    }
  }
}

namespace {
// Missing keys read as -1, so an absent entry shows up as a negative field instead of passing as
// zero.
QRect StoredPlace() {
  const ProfileSnapshot settings = ProfileSnapshot::Read("Vyr32.ini");
  return {settings.Int("TMainForm", "Left", -1), settings.Int("TMainForm", "Top", -1),
          settings.Int("TMainForm", "Width", -1), settings.Int("TMainForm", "Height", -1)};
}

// Writes the section with CRLF line ends: the four keys StoredPlace reads, plus Maximized as 1 or
// 0. The config folder is created first so the write has somewhere to go.
void StorePlace(const QRect& r, bool maximized = false) {
  std::filesystem::create_directories(ProfileFiles::ConfigFolder());
  vyrtest::WriteFile(ProfileFiles::ResolvePath("Vyr32.ini"),
                     "[TMainForm]\r\nLeft=" + std::to_string(r.x()) + "\r\nTop=" +
                         std::to_string(r.y()) + "\r\nWidth=" + std::to_string(r.width()) +
                         "\r\nHeight=" + std::to_string(r.height()) + "\r\nMaximized=" +
                         (maximized ? "1" : "0") + "\r\n");
}

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

void Close(TMainForm& form) {
  form.Options().SoundEffects = false;  // no closing sound to wait for
  form.close();
}
}  // namespace

// The offscreen platform gives every top-level window a 2 px frame, known from its first show.
TEST(WindowPlacement, TheFirstStartHasTheDesignedOuterSizePlaceAndMinimum) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  const QRect expected = WindowPlacement::OuterToShow(std::nullopt, Available());
  // First the frame, then the place on it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() != form.geometry(); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == expected; }))
      << form.frameGeometry() << " instead of " << expected;
  // Asking for 100x100 is held at the minimum, which measures 423x425 outside.
  form.resize(100, 100);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().size() == QSize(423, 425); }))
      << form.frameGeometry();
  Close(form);
  // The stored place keeps the shown corner, with the minimum size the window was last given.
  EXPECT_EQ(StoredPlace(), QRect(expected.topLeft(), QSize(423, 425)));
}

TEST(WindowPlacement, TheWindowComesBackWhereItWasClosedStartAfterStart) {
  StorePlace({60, 50, 520, 470});
  const QRect moved(30, 40, 500, 450);
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(testing::Message() << "start " << run);
    const QRect stored = StoredPlace();
    WindowRig rig;
    ScannerProgram program(rig.Services({}, false));
    TMainForm& form = program.Form();
    Start(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == stored; }))
        << form.frameGeometry() << " instead of " << stored;
    if (run == 1) {
      form.move(moved.topLeft());
      // resize sets the inside, so the frame's width and height are taken off to get the outer
      // 500x450.
      form.resize(moved.size() - (form.frameGeometry().size() - form.size()));
      ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == moved; }));
    }
    Close(form);
    // Each start stores what it showed: only run 1 moves the window, and later starts read 30,40
    // 500x450 back.
    EXPECT_EQ(StoredPlace(), run == 1 ? moved : stored);
  }
}

TEST(WindowPlacement, AMaximizedWindowKeepsItsNormalPlaceStartAfterStart) {
  const QRect normal(60, 50, 520, 470);
  StorePlace(normal, true);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(testing::Message() << "start " << run);
    WindowRig rig;
    ScannerProgram program(rig.Services({}, false));
    TMainForm& form = program.Form();
    Start(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }));
    QTest::qWait(50);
    Close(form);
    // The normal rectangle survives maximizing, while the Maximized key stays 1.
    EXPECT_EQ(StoredPlace(), normal);
    EXPECT_EQ(ProfileSnapshot::Read("Vyr32.ini").Int("TMainForm", "Maximized", 0), 1);
  }
  // Back to normal, it takes its place on its frame.
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }));
  form.showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == normal; }))
      << form.frameGeometry() << " instead of " << normal;
}

TEST(WindowPlacement, APlaceSavedOffTheScreenComesBackIntoView) {
  const QRect available = Available();
  StorePlace({available.right() + 500, available.bottom() + 300, 500, 450});
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  // QRect's right and bottom are its last pixel, hence the +1: the window ends flush with the
  // area's right and bottom edges.
  const QRect expected(available.right() + 1 - 500, available.bottom() + 1 - 450, 500, 450);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == expected; }))
      << form.frameGeometry() << " instead of " << expected;
  EXPECT_TRUE(available.contains(form.frameGeometry()));
}

TEST(WindowPlacement, TheAboutBoxIsCentredOnTheScreen) {
  WindowRig rig;
  ScannerProgram program(rig.Services({}, false));
  TMainForm& form = program.Form();
  Start(form);
  form.move(0, 0);
  // The form sits at 0,0, so a box centred on the form would fail; both showings must be centred
  // on the screen.
  for (int shown = 0; shown < 2; ++shown) {
    QRect about;
    QTimer::singleShot(50, [&form, &about] {
      about = form.AboutBox().frameGeometry();
      form.AboutBox().findChild<QPushButton*>("OKButton")->click();
    });
    form.About2Click();
    const QRect area = Available();
    EXPECT_EQ(about.topLeft(), area.topLeft() + QPoint((area.width() - about.width()) / 2,
                                                       (area.height() - about.height()) / 2))
        << about;
    EXPECT_NE(about.size(), form.AboutBox().size());  // measured on its frame
  }
}

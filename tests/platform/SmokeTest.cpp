// One smoke test for each real stand-in that has no test of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "platform/EventPump.h"
#include "platform/MessageBoxPrompts.h"
#include "platform/SessionEndSignal.h"
#include "platform/TrayIcon.h"

TEST(Smoke, EventPumpDeliversWhatIsPending) {
  QtEventPump pump;
  bool delivered = false;
  QTimer::singleShot(0, [&] { delivered = true; });
  for (int i = 0; i < 50 && !delivered; ++i) pump.ProcessEvents();
  EXPECT_TRUE(delivered);
  QTimer::singleShot(10, [] {});
  pump.WaitForEvents();  // returns once the timer has fired
}

TEST(Smoke, MessageBoxPromptsReturnTheButtonThatClosedTheBox) {
  MessageBoxPrompts prompts;
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(prompts.Ask(Prompts::Icon::Warning, "t", "Reboot PC ?",
                        {Prompts::Button::Yes, Prompts::Button::No}),
            Prompts::Button::No);
}

TEST(Smoke, TrayIconIsUnavailableOffscreenAndStillTakesItsCalls) {
  SystemTrayIcon tray;
  EXPECT_FALSE(tray.IsAvailable());  // offscreen has no notification area
  tray.SetToolTip(QStringLiteral("VYR v1.30a for Win32"));
  tray.Show(QIcon());
  tray.Hide();
}

TEST(Smoke, SessionEndSignalArrivesOnTheWindowThread) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SessionEndSignal sessionEnd;
    QSignalSpy received(&sessionEnd, &SessionEndSignal::Received);
    ASSERT_EQ(std::raise(signal), 0);
    QTRY_COMPARE(received.count(), 1);
  }
  // Once it is gone the signals have their default meaning again.
  struct sigaction current {};
  sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

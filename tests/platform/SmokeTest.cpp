// One smoke test for each real stand-in that has no test of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QThread>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "platform/EventPump.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxPrompts.h"
#include "platform/SessionEndSignal.h"
#include "platform/TrayIcon.h"
#include "support/TestFolders.h"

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

namespace {

// Types NAME into the picker that the next call opens and presses Enter. Whatever refuses the
// name (a "not found" box, the picker itself) is closed, so that a failure ends the test instead
// of waiting for its time limit.
class PickerTyping {
 public:
  explicit PickerTyping(const QString& name,
                        std::function<void(QFileDialog*)> first = [](QFileDialog*) {}) {
    QTimer::singleShot(0, [name, first] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      first(dialog);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      edit->setText(name);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    QObject::connect(&closer_, &QTimer::timeout, [] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
    });
    closer_.start(3000);
  }

 private:
  QTimer closer_;
};

}  // namespace

// The real open picker: a profile name typed without its extension is found with the filter's.
TEST(Smoke, OpenFilePickerFindsATypedNameWithTheFiltersExtension) {
  const std::string dir = vyrtest::MakeTempDir();
  vyrtest::WriteFile(dir + "/daily.prf", "[Options]\r\n");
  PickerTyping typing(QStringLiteral("daily"));
  const std::optional<QString> chosen =
      QtFileDialogs().OpenFile(QStringLiteral("Profiles (*.prf)"), QString::fromStdString(dir));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, QString::fromStdString(dir + "/daily.prf"));
}

// The real folder picker shows and takes a folder whose name begins with a dot.
TEST(Smoke, FolderPickerShowsAndTakesADotFolder) {
  const std::string dir = vyrtest::MakeTempDir();
  ASSERT_EQ(mkdir((dir + "/.hidden").c_str(), 0700), 0);
  bool shown = false;
  PickerTyping typing(QString::fromStdString(dir + "/.hidden"), [&shown](QFileDialog* dialog) {
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // The picker lists the folder on a thread of its own: wait for it.
    for (int i = 0; i < 150 && !shown; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(20);
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row)
        if (list->model()->index(row, 0, root).data().toString() == QStringLiteral(".hidden"))
          shown = true;
    }
  });
  const std::optional<QString> chosen = QtFileDialogs().ExistingFolder(QString::fromStdString(dir));
  EXPECT_TRUE(shown);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, QString::fromStdString(dir + "/.hidden"));
}

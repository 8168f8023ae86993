/*
 * Checks the task notice path. TaskNoticeLine::Read turns a "3025 <n>" line into a task number,
 * and TaskNoticeServer listens on a local socket named after a handle and emits NoticeReceived
 * once for each readable notice. The last test shows Listen refusing a runtime folder that is a
 * symbolic link and reporting the reason.
 */
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "platform/TaskNoticeLine.h"
#include "scheduler/core/TaskNoticeServer.h"
#include "support/TestFolders.h"

TEST(TaskNotice, OnlyAWellFormedLineCarriesATaskNumber) {
  struct Case {
    const char* line;
    std::optional<int> n;
  };
  // The line must be "3025", one space and digits, with an optional \n or \r\n. The number is kept
  // modulo 65536: 65537 gives 1, and 2^64-1 gives 65535. A value beyond 64 bits, a sign, extra
  // spaces or trailing characters all give nullopt.
  const Case cases[] = {
      {"3025 1\n", 1},       {"3025 2", 2},          {"3025 0\r\n", 0},
      {"3025 65537\n", 1},   {"3025 65535\n", 65535}, {"3025 18446744073709551615\n", 65535},
      {"3025 -1\n", std::nullopt}, {"3024 1\n", std::nullopt}, {"3025\n", std::nullopt},
      {"3025  1\n", std::nullopt}, {"3025 1x\n", std::nullopt}, {"activate\n", std::nullopt},
      {"3025 99999999999999999999999\n", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TaskNoticeLine::Read(c.line), c.n) << c.line;
}

TEST(TaskNotice, ArrivesThroughTheSocketNamedAfterTheHandle) {
  TaskNoticeServer server;
  ASSERT_TRUE(server.Listen(4242));
  QSignalSpy spy(&server, &TaskNoticeServer::NoticeReceived);
  // Each send opens its own connection and closes it, so each notice travels on a separate peer.
  const auto send = [](const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(TaskNoticeLine::SocketPath(4242));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  };
  send("3025 7\n");
  send("3025 9");  // no line end: taken when the peer is done
  send("nonsense that goes on and on and on and on\n");
  send("3025 3\n");
  // The garbage line yields no notice and does not stop later ones, so four sends give three
  // signals.
  QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 5000);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 9);
  EXPECT_EQ(spy.at(2).at(0).toInt(), 3);
  // This is the same <runtime>/vyr/sched.<handle> path that StandIn.cpp builds.
  EXPECT_TRUE(TaskNoticeLine::SocketPath(4242).endsWith(QStringLiteral("/vyr/sched.4242")));
}

// A link planted at the runtime folder's name would put the socket wherever it points, where
// others may replace it: the server refuses it and says why.
TEST(TaskNotice, IsNotReceivedThroughARuntimeFolderThatIsALink) {
  const std::string elsewhere = vyrtest::MakeTempDir();
  // The caller's runtime folder is saved so it can be restored at the end.
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  // A fresh runtime folder lets the link be planted at its vyr name.
  setenv("XDG_RUNTIME_DIR", vyrtest::MakeTempDir().c_str(), 1);
  const std::string folder = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/vyr";
  std::filesystem::create_symlink(elsewhere, folder);
  TaskNoticeServer server;
  // Listen also writes the reason to stderr, so stderr is captured to check it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(server.Listen(4243));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string why = "the runtime folder " + folder + " cannot be used: it is a symbolic link";
  EXPECT_NE(server.Problem().toStdString().find(why), std::string::npos) << server.Problem().toStdString();
  EXPECT_NE(err.find(why), std::string::npos) << err;
  // Nothing was created where the link points.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

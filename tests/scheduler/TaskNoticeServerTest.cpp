#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include "scheduler/core/TaskNoticeServer.h"

TEST(TaskNotice, OnlyAWellFormedLineCarriesATaskNumber) {
  struct Case {
    const char* line;
    std::optional<int> n;
  };
  const Case cases[] = {
      {"3025 1\n", 1},       {"3025 2", 2},          {"3025 0\r\n", 0},
      {"3025 65537\n", 1},   {"3025 65535\n", 65535}, {"3025 18446744073709551615\n", 65535},
      {"3025 -1\n", std::nullopt}, {"3024 1\n", std::nullopt}, {"3025\n", std::nullopt},
      {"3025  1\n", std::nullopt}, {"3025 1x\n", std::nullopt}, {"activate\n", std::nullopt},
      {"3025 99999999999999999999999\n", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TaskNoticeServer::ReadNotice(c.line), c.n) << c.line;
}

TEST(TaskNotice, ArrivesThroughTheSocketNamedAfterTheHandle) {
  TaskNoticeServer server;
  ASSERT_TRUE(server.Listen(4242));
  QSignalSpy spy(&server, &TaskNoticeServer::NoticeReceived);
  const auto send = [](const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(TaskNoticeServer::SocketPath(4242));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  };
  send("3025 7\n");
  send("3025 9");  // no line end: taken when the peer is done
  send("nonsense that goes on and on and on and on\n");
  send("3025 3\n");
  QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 5000);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 9);
  EXPECT_EQ(spy.at(2).at(0).toInt(), 3);
  EXPECT_TRUE(TaskNoticeServer::SocketPath(4242).endsWith(QStringLiteral("/vyr/sched.4242")));
}

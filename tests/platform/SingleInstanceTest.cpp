#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "platform/SingleInstance.h"

TEST(SingleInstance, SecondCopyAsksTheFirstToComeForward) {
  SingleInstance first(QStringLiteral("vyrtest"));
  ASSERT_TRUE(first.Acquire());
  QSignalSpy activated(&first, &SingleInstance::ActivationRequested);

  SingleInstance second(QStringLiteral("vyrtest"));
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(activated.wait(5000));

  // The runtime folder is private to the user.
  EXPECT_EQ(QFileInfo(SingleInstance::RuntimeFolder()).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
}

TEST(SingleInstance, ASocketLeftByAKilledCopyDoesNotBlockTheNextStart) {
  // A stale socket file with nobody listening, as a killed copy leaves it.
  const QString sock = SingleInstance::RuntimeFolder() + "/vyrstale.sock";
  QFile f(sock);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();

  SingleInstance copy(QStringLiteral("vyrstale"));
  ASSERT_TRUE(copy.Acquire());
  QSignalSpy activated(&copy, &SingleInstance::ActivationRequested);
  SingleInstance second(QStringLiteral("vyrstale"));
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(activated.wait(5000));
}

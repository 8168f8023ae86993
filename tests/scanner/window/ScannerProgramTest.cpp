/*
 * Runs the built scanner twice as real processes on the offscreen platform and checks that the
 * second copy, started once the first has made its socket, exits normally with code zero while the
 * first keeps running. Afterwards the first is terminated and both copies' error output is
 * searched for sanitizer reports.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "support/TestFolders.h"

namespace {
QString Scanner() { return QString::fromStdString(vyrtest::BuiltProgramFolder()) + "/vyr32"; }

QProcessEnvironment Environment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets both copies start without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}
}  // namespace

TEST(ScannerProgram, ASecondCopyHandsOverToTheFirstAndEnds) {
  QProcess first;
  first.setProcessEnvironment(Environment());
  first.start(Scanner(), {});
  ASSERT_TRUE(first.waitForStarted());
  const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vyr/vyr32.sock";
  // The second copy is started only after the socket exists, so it finds a first copy already
  // there.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);

  QProcess second;
  second.setProcessEnvironment(Environment());
  second.start(Scanner(), {});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();
  first.waitForFinished(10000);
  for (QProcess* p : {&first, &second}) {
    const QByteArray err = p->readAllStandardError();
    EXPECT_FALSE(err.contains("runtime error:")) << err.constData();
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.constData();
  }
}

/*
 * Test helpers for driving the console program as a child process. MakeConsoleFolder adds the
 * built vyr32c binary to a fresh program folder, and CopyDemoSamples copies the demo samples into
 * a folder whose name holds a blank. RunConsole starts vyr32c, optionally behind a wrapper
 * command, waits for it, collects both output streams and checks stderr for sanitizer reports.
 * LogCount then reads numeric summary fields out of the captured text.
 */
#include "vyr32c/ConsoleRun.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <filesystem>

#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace vyrtest {

std::string MakeConsoleFolder(bool withEngine, bool withBases) {
  const std::string dir = MakeProgramFolder(withEngine, withBases);
  fs::copy_file(fs::path(BuiltProgramFolder()) / "vyr32c", fs::path(dir) / "vyr32c");
  return dir;
}

std::string CopyDemoSamples() {
  const std::string dir = MakeTempDir() + "/scan me";
  fs::copy(fs::path(BuiltProgramFolder()) / "samples", dir, fs::copy_options::recursive);
  return dir;
}

void ExpectNoSanitizerReport(const std::string& err) {
  EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
  EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
}

ConsoleOutcome RunConsole(const std::string& programFolder, const QStringList& arguments,
                          const std::string& workingFolder, QStringList prefix) {
  QProcess process;
  process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  process.setWorkingDirectory(QString::fromStdString(workingFolder));
  prefix << QString::fromStdString(programFolder + "/vyr32c") << arguments;
  // When `prefix` is empty the vyr32c path itself becomes the program. Otherwise the first prefix
  // entry (for example setpriv) is started and vyr32c with its arguments follows as that wrapper's
  // arguments.
  const QString program = prefix.takeFirst();
  process.start(program, prefix);
  ConsoleOutcome outcome;
  // On a timeout the child is killed and reaped, and the outcome keeps exitCode -1 and empty
  // output.
  if (!process.waitForFinished(90000)) {
    process.kill();
    process.waitForFinished();
    return outcome;
  }
  outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  ExpectNoSanitizerReport(outcome.err);
  return outcome;
}

int LogCount(const std::string& log, const std::string& name) {
  // The name must open a line and be followed by optional blanks, a colon, one space, digits and a
  // newline. "Files    : 12\n" yields 12, only the first such line counts, and a last line without
  // its newline is not found.
  const QRegularExpression line(QStringLiteral("(^|\n)") + QRegularExpression::escape(QString::fromStdString(name)) +
                                QStringLiteral(" *: ([0-9]+)\n"));
  const QRegularExpressionMatch m = line.match(QString::fromStdString(log));
  if (!m.hasMatch()) return -1;
  return m.captured(2).toInt();
}

}  // namespace vyrtest

#pragma once

#include <QStringList>
#include <string>

namespace vyrtest {

// A program folder of its own with vyr32c, the engine and its bases.
std::string MakeConsoleFolder(bool withEngine = true, bool withBases = true);

// A folder holding a copy of the demo samples (eicar.com, demo-host.exe, demo-appended.exe,
// demo-prepended.com, clean.txt); its name holds a blank.
std::string CopyDemoSamples();

struct ConsoleOutcome {
  int exitCode = -1;  // -2: ended by a signal, -1: did not end in time
  std::string out, err;
};

// Runs PROGRAM_FOLDER/vyr32c with these arguments in `workingFolder`, with pipes (no terminal),
// behind `prefix` when given (setpriv, prlimit). Fails the test when its stderr holds a
// sanitizer's report.
ConsoleOutcome RunConsole(const std::string& programFolder, const QStringList& arguments,
                          const std::string& workingFolder, QStringList prefix = {});

// The value of a "Name : value" line of a log ("Files", "Bodies", ...); -1 when missing.
int LogCount(const std::string& log, const std::string& name);

void ExpectNoSanitizerReport(const std::string& err);

}  // namespace vyrtest

#pragma once

#include <QByteArray>
#include <QList>

#include "platform/ProgramFolder.h"

// Exit statuses of the console scanner.
namespace ConsoleExit {
constexpr int NothingFound = 0;    // and every object was scanned
constexpr int SomethingFound = 1;  // an infected or suspicious object, whatever else happened
// The scan could not be done (bad command line, object or engine missing, log not writable),
// or part of the object could not be scanned and nothing was found.
constexpr int Failed = 2;
}  // namespace ConsoleExit

// The console scanner: scans the object of the command line with the engine in `folder`
// (libmorvex.so and bases/), writes its log, and returns the exit status. `arguments` leaves
// out the program name.
int RunConsoleScanner(const QList<QByteArray>& arguments, const ProgramFolder& folder);

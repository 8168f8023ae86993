#pragma once

#include <QByteArray>
#include <QList>

#include "platform/ProgramFolder.h"

// Exit statuses of the console scanner.
namespace ConsoleExit {
constexpr int NothingFound = 0;
constexpr int SomethingFound = 1;  // an infected or suspicious object
constexpr int Failed = 2;          // bad command line, object or engine missing, log not writable
}  // namespace ConsoleExit

// The console scanner: scans the object of the command line with the engine in `folder`
// (libmorvex.so and bases/), writes its log, and returns the exit status. `arguments` leaves
// out the program name.
int RunConsoleScanner(const QList<QByteArray>& arguments, const ProgramFolder& folder);

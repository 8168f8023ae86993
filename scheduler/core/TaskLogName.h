#pragma once

#include <QByteArray>
#include <string_view>

// The file name of a task's log in the log folder, made from the task's name: always one file
// directly in that folder, whatever the name holds. The runner names it to the console scanner
// and the report view opens it, so both go through here.
//
// An ordinary name keeps its form ("Disk C" gives "Disk C.log"), so logs written before keep
// theirs. '%', '/', NUL and a leading '.' are written as "%XX" (hex of the byte), which keeps
// two names from meeting in one file and the file from hiding. A name whose file name would
// pass the system's 255-byte limit keeps its start, cut at a character, and ends in "%~" and 16
// hex digits of its SHA-256: a form no other name gives.
QByteArray TaskLogFileName(std::string_view name);

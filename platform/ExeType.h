#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The executable type of a program file, as the Windows shell reports it for MZ, NE, PE and LE
// programs (low word: the header's signature; high word: the Windows version the program is
// marked for, 0 for DOS and console programs); ELF programs, which Linux adds, by their class.
struct ExeType {
  std::uint32_t value = 0;  // the shell's value; 0 when not a known program
  int elfBits = 0;          // 32 or 64 for an ELF program, else 0
};

ExeType ReadExeType(const QByteArray& path);

// The process manager's "Type" text for it.
QString ExeTypeText(const ExeType& type);

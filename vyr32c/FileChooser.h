#pragma once

#include <QByteArray>

#include "scanner/scan/FolderLister.h"
#include "vyr32c/ConsoleCommand.h"

// Decides which files of a folder go to the engine.
//
// On Linux a program rarely carries an extension, so both program choices also take files
// marked executable:
// - "/EXE": names ending in .com or .exe (any case), and files with an execute permission bit.
// - "/CLE" (smart): the window's "Programs" types (.exe, .com, .dll, .scr, .bat, .vbs, .htm,
//   .doc, ...), files with an execute permission bit, and files whose first bytes are a program
//   header: "MZ" (DOS and Windows programs), "\x7fELF" (Linux programs and libraries) or "#!"
//   (scripts), whatever their name.
// - "/ALL": every file.
// With "/AR" the archive types (.zip, .rar, .arj, .ace, .tbb) are taken too.
class FileChooser {
 public:
  FileChooser(FileChoice choice, bool archives) : choice_(choice), archives_(archives) {}

  // `folder` is the descriptor of the entry's folder, read through only by the smart choice.
  bool Chosen(int folder, const FolderEntry& entry) const;

 private:
  FileChoice choice_;
  bool archives_;
};

// Whether the file `name` of the folder open as `folder` starts with a program header; true also
// when its first bytes cannot be read, so that the engine, not the choice, reports the problem.
bool StartsWithProgramHeader(int folder, const QByteArray& name);

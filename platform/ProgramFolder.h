#pragma once

#include <QByteArray>
#include <QString>

// The folder the programs treat as "beside the program": the folder of the running executable,
// unless a test points it elsewhere. Paths are bytes; a trailing '/' is never kept.
class ProgramFolder {
 public:
  ProgramFolder();  // the folder of /proc/self/exe
  explicit ProgramFolder(QByteArray folder);

  const QByteArray& Path() const { return folder_; }
  // The path of a file in the folder; `name` uses '/' as separator.
  QByteArray File(const QByteArray& name) const;
  // The full path of the running program file.
  static QByteArray ExecutablePath();

 private:
  QByteArray folder_;
};

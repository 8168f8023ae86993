#include "platform/ProgramLauncher.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

bool DetachedLauncher::StartHidden(const QByteArray& program, const QList<QByteArray>& arguments) {
  QStringList args;
  for (const QByteArray& a : arguments) args << QFile::decodeName(a);
  QProcess process;
  process.setProgram(QFile::decodeName(program));
  process.setArguments(args);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

// vyr-sign-bases <folder> <private key file> [serial]
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>

#include "update/BasePublisher.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  // serialOk starts true only for exactly two arguments. With three, toULongLong sets it, so "12x"
  // or "-1" brings the usage text; any other count leaves it false.
  bool serialOk = args.size() == 2;
  const quint64 serial =
      args.size() == 3 ? args[2].toULongLong(&serialOk) : quint64(QDateTime::currentSecsSinceEpoch());
  if (args.size() < 2 || args.size() > 3 || !serialOk) {
    std::fputs("usage: vyr-sign-bases <folder> <private key file> [serial]\n"
               "Writes bases.manifest and bases.manifest.sig for the *.yar/*.yara files of the\n"
               "folder. The serial (default: the time in seconds) must grow with each set.\n",
               stderr);
    return 2;
  }
  QFile keyFile(args[1]);
  if (!keyFile.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "vyr-sign-bases: cannot read %s: %s\n", qPrintable(args[1]),
                 qPrintable(keyFile.errorString()));
    return 1;
  }
  // At most 64 KiB of the key file is read and passed on as the key.
  const QByteArray key = keyFile.read(64 * 1024);
  const QString error = PublishBaseSet(QFile::encodeName(args[0]), key, serial);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "vyr-sign-bases: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("Signed the base set in %s with serial %llu.\n", qPrintable(args[0]),
              static_cast<unsigned long long>(serial));
  return 0;
}

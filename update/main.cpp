/*
 * Runs UpdateMain under a Qt core application, passing the arguments after the program name.
 */
#include <QCoreApplication>

#include "update/UpdateProgram.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return UpdateMain(QCoreApplication::arguments().mid(1), ProgramFolder());
}

// vyr32c, the console scanner: OBJECT followed by switches; see RunConsoleScanner.
#include "platform/ProgramFolder.h"
#include "vyr32c/ConsoleProgram.h"

int main(int argc, char** argv) {
  QList<QByteArray> arguments;
  for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);
  return RunConsoleScanner(arguments, ProgramFolder());
}

/*
 * Hands the command line to scanner::RunScanner and returns its exit code.
 */
#include "scanner/window/ScannerProgram.h"

int main(int argc, char** argv) { return scanner::RunScanner(argc, argv); }

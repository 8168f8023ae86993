#include "scanner/window/ScannerProgram.h"

int main(int argc, char** argv) { return RunScanner(argc, argv); }

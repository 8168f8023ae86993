#pragma once

#include <memory>

#include "scanner/scan/ScannerCore.h"
#include "scanner/window/ScannerServices.h"
#include "scanner/window/TextTable.h"

namespace scanner {

class TMainForm;

// The scanner program's parts: the interface texts, the scan core and the main window, which
// the program hands the core to.
class ScannerProgram {
 public:
  explicit ScannerProgram(const ScannerServices& services);
  ~ScannerProgram();

  TMainForm& Form() { return *form_; }
  ScannerCore& Core() { return core_; }

 private:
  TextTable texts_;
  ScannerCore core_;
  std::unique_ptr<TMainForm> form_;
};

// The scanner program: the application, the one-copy guard, the real services and the program's
// parts. main() only calls this.
int RunScanner(int argc, char** argv);

}  // namespace scanner

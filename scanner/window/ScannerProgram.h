#pragma once

namespace scanner {

// The scanner program: the application, the one-copy guard, the real services and the main
// window. main() only calls this.
int RunScanner(int argc, char** argv);

}  // namespace scanner

/*
 * Runs RunOnceMain on the arguments after the program name, returning its status.
 */
#include <string>
#include <vector>

#include "runonce/RunOnce.h"

int main(int argc, char** argv) { return RunOnceMain(std::vector<std::string>(argv + 1, argv + argc)); }

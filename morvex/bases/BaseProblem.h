#pragma once

#include <string>

namespace morvex {

// Why a base file did not load: libyara's message and the line it names (0 when none).
struct BaseProblem {
  std::string file;
  int line = 0;
  std::string message;

  // "name: line N: message", or "name: message" without a line.
  std::string Text() const {
    return file + ": " + (line > 0 ? "line " + std::to_string(line) + ": " : "") + message;
  }
};

}  // namespace morvex

#pragma once

#include <string>

namespace morvex {

// One base file: its name (also its rule namespace) and its rule text.
struct BaseText {
  std::string name;
  std::string text;
};

}  // namespace morvex

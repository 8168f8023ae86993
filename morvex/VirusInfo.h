#pragma once

#include <cstdint>
#include <string>

namespace morvex {

enum class VirusKind { Virus, Suspicious };

// How a family is removed from its host; the body size comes from the rule's metadata.
enum class CureMethod { None, CutTail, CutHead };

// What the engine knows about one rule, taken from its metadata once at load time.
struct VirusInfo {
  std::string name;
  VirusKind kind = VirusKind::Virus;
  CureMethod cure = CureMethod::None;
  uint64_t bodySize = 0;
  bool reports = true;  // private rules only help other rules

  bool curable() const { return kind == VirusKind::Virus && cure != CureMethod::None; }
};

}  // namespace morvex

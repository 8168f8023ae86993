#pragma once

#include <cstdint>
#include <string>

namespace morvex {

enum class VirusKind { Virus, Suspicious };

// When a rule may report: signatures always; heuristic rules only when the scan's mode asks
// for their level. Unknown is a heuristic level this engine does not know: such a rule never
// reports.
enum class RuleLevel : uint8_t { Signature, Analyser, Redundant, Unknown };

// How a family is removed from its host; the body size comes from the rule's metadata.
enum class CureMethod { None, CutTail, CutHead };

// What the engine knows about one rule, taken from its metadata once at load time.
struct VirusInfo {
  std::string name;
  VirusKind kind = VirusKind::Virus;
  CureMethod cure = CureMethod::None;
  uint64_t bodySize = 0;
  bool reports = true;  // private rules only help other rules
  RuleLevel level = RuleLevel::Signature;

  bool curable() const { return kind == VirusKind::Virus && cure != CureMethod::None; }
};

}  // namespace morvex

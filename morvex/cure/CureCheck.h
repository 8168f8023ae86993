#pragma once

#include "morvex/Matcher.h"

namespace morvex {

class Pacer;
class RuleSet;

// Examines the copy a cure wrote, by its descriptor, before it replaces the original. The copy
// is read through a read-only mapping: its pages are the file's own, not one more copy of the
// file in memory, and it cannot be cut short under the mapping by anyone else while it is the
// cure's (mode 0600, locked, not yet renamed).
class CureCheck {
 public:
  // True when the rules find no virus in the file; a suspicious find alone stays, as in
  // Cure::Strip. False also when the file cannot be read or the call was stopped.
  static bool LeavesNoVirus(int fd, const RuleSet& rules, Matcher& matcher, Pacer& pacer);

  // Whether a verdict on what is left of a file lets a cure stand: no virus; a suspicious
  // pattern left in the host is not a virus body and stays.
  static bool LeavesNoVirus(const Matcher::Verdict& verdict, const RuleSet& rules);
};

}  // namespace morvex

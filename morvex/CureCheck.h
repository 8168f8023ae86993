#pragma once

namespace morvex {

class Matcher;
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
};

}  // namespace morvex

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvex {

// Receives what a walk through an archive finds. Member names are the archive's name, "/",
// and the member's path inside it; nested members continue the same way.
class ArchiveFindings {
 public:
  virtual ~ArchiveFindings() = default;
  // A member that a rule matched; rule is its index in the RuleSet.
  virtual void Flagged(std::string_view member, int rule) = 0;
  // Something the user should know: a member or archive not examined, or not completely.
  virtual void Note(std::string_view object, std::string_view message) = 0;
  // The member about to be unpacked.
  virtual void Entering(std::string_view member) = 0;
  // The bytes of a member that went through the matcher, part after part in order (a large
  // member is read through a mapping whose pages go back between parts); then ExaminedEnd.
  virtual void ExaminedPart(const uint8_t* /*part*/, size_t /*size*/) {}
  virtual void ExaminedEnd() {}
};

}  // namespace morvex

#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "morvex/Matcher.h"
#include "morvex/archive/ArchiveFindings.h"
#include "morvex/bases/Sha256.h"
#include "morvex/morvex.h"

namespace morvex {

class RuleSet;

// Passes what an archive walk finds to the host as ExternalIndicate calls (one findings line
// each) and keeps what the engine needs afterwards. Without an indicate function it only keeps.
class MemberReports : public ArchiveFindings {
 public:
  using EnteringFn = std::function<void(std::string_view)>;

  MemberReports(const RuleSet& rules, ExternalIndicateFn indicate, EnteringFn entering);

  void Flagged(std::string_view member, int rule) override;
  void Note(std::string_view object, std::string_view message) override;
  void Entering(std::string_view member) override;
  void ExaminedPart(const uint8_t* part, size_t size) override;
  void ExaminedEnd() override;
  // Keeps the digest of every member examined from now on in digests.
  void KeepDigests(std::set<Sha256::Digest>* digests) { digests_ = digests; }

  // The rule of the first member flagged, Matcher::kNoRule when none was.
  int firstRule() const { return firstRule_; }
  // Whether anything was passed to the host (a finding or a note).
  bool told() const { return told_; }
  // Names of the viruses (not suspicious finds) in flagged members, for the marks table.
  const std::vector<std::string_view>& viruses() const { return viruses_; }

 private:
  void Indicate(std::string_view object, std::string_view message, bool suspicious,
                bool infected);

  const RuleSet& rules_;
  ExternalIndicateFn indicate_;
  EnteringFn entering_;
  int firstRule_ = Matcher::kNoRule;
  std::vector<std::string_view> viruses_;
  std::set<Sha256::Digest>* digests_ = nullptr;
  std::optional<Sha256> digest_;  // of the member being examined, while digests are kept
  bool told_ = false;
};

}  // namespace morvex

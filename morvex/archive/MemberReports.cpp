/*
 * Turns archive-walk events into host reports: Flagged keeps the first rule and virus names and
 * reports the member, Note reports a message, and ExaminedPart and ExaminedEnd hash each member
 * into the digest set given to KeepDigests. Every report sets told_, even with no indicate
 * function.
 */
#include "morvex/archive/MemberReports.h"

#include <climits>

#include "morvex/bases/RuleSet.h"

namespace morvex {

MemberReports::MemberReports(const RuleSet& rules, ExternalIndicateFn indicate, EnteringFn entering)
    : rules_(rules), indicate_(indicate), entering_(std::move(entering)) {}

void MemberReports::Flagged(std::string_view member, int rule) {
  // Only the first flagged rule is kept; later ones leave it.
  if (firstRule_ == Matcher::kNoRule) firstRule_ = rule;
  const VirusInfo& virus = rules_.info(static_cast<size_t>(rule));
  // Rules of any other kind are reported as suspicious, not infected.
  const bool infected = virus.kind == VirusKind::Virus;
  if (infected) viruses_.push_back(virus.name);
  Indicate(member, virus.name, !infected, infected);
}

void MemberReports::Note(std::string_view object, std::string_view message) {
  Indicate(object, message, false, false);
}

void MemberReports::Entering(std::string_view member) {
  if (entering_) entering_(member);
}

void MemberReports::ExaminedPart(const uint8_t* part, size_t size) {
  if (!digests_) return;
  // The hash starts at a member's first part; ExaminedEnd resets it, so each member is hashed on
  // its own.
  if (!digest_) digest_.emplace();
  digest_->Update(std::string_view(reinterpret_cast<const char*>(part), size));
}

void MemberReports::ExaminedEnd() {
  if (!digests_) return;
  if (!digest_) digest_.emplace();  // an empty member
  digests_->insert(digest_->Finish());
  digest_.reset();
}

void MemberReports::Indicate(std::string_view object, std::string_view message, bool suspicious,
                             bool infected) {
  told_ = true;
  if (!indicate_) return;
  // The host copies both texts during the call; they stay the engine's.
  auto text = [](std::string_view s) {
    // MvString holds an int32 length, so longer texts are cut to INT32_MAX.
    return MvString{static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)),
                    const_cast<char*>(s.data())};
  };
  indicate_(text(object), text(message), suspicious ? 1 : 0, infected ? 1 : 0);
}

}  // namespace morvex

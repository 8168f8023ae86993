#include "morvex/Matcher.h"

#include <yara.h>

#include "morvex/RuleSet.h"

namespace morvex {

Matcher::Matcher(const RuleSet& rules) : rules_(rules) {
  if (!rules.rules() || yr_scanner_create(rules.rules(), &scanner_) != ERROR_SUCCESS) {
    scanner_ = nullptr;
    return;
  }
  yr_scanner_set_flags(scanner_, SCAN_FLAGS_FAST_MODE | SCAN_FLAGS_REPORT_RULES_MATCHING);
  yr_scanner_set_callback(
      scanner_,
      [](YR_SCAN_CONTEXT* context, int message, void* messageData, void* self) {
        return OnMessage(context, message, messageData, self);
      },
      this);
}

Matcher::~Matcher() {
  if (scanner_) yr_scanner_destroy(scanner_);
}

Matcher::Verdict Matcher::Match(const uint8_t* data, size_t size) {
  Verdict verdict;
  if (!scanner_) return verdict;
  firstVirus_ = kNoRule;
  firstSuspicious_ = kNoRule;
  static const uint8_t kNothing = 0;
  const int rc = yr_scanner_scan_mem(scanner_, data ? data : &kNothing, size);
  verdict.rule = firstVirus_ != kNoRule ? firstVirus_ : firstSuspicious_;
  verdict.failed = rc != ERROR_SUCCESS && verdict.rule == kNoRule;
  return verdict;
}

int Matcher::OnMessage(void*, int message, void* messageData, void* selfPtr) {
  if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
  auto* self = static_cast<Matcher*>(selfPtr);
  const auto* rule = static_cast<const YR_RULE*>(messageData);
  const int index = static_cast<int>(rule - self->rules_.rules()->rules_table);
  if (index < 0 || static_cast<size_t>(index) >= self->rules_.ruleCount())
    return CALLBACK_CONTINUE;
  const VirusInfo& info = self->rules_.info(static_cast<size_t>(index));
  if (info.level > self->allowed_) return CALLBACK_CONTINUE;
  if (info.kind == VirusKind::Virus) {
    self->firstVirus_ = index;
    // Matches arrive in rule order, so the first virus decides.
    return CALLBACK_ABORT;
  }
  if (self->firstSuspicious_ == kNoRule) self->firstSuspicious_ = index;
  return CALLBACK_CONTINUE;
}

}  // namespace morvex

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "morvex/bases/BaseProblem.h"
#include "morvex/bases/BaseText.h"
#include "morvex/bases/CompiledBase.h"
#include "morvex/bases/FirstPassPlan.h"

namespace morvex {

// Turns base files into compiled rules and the first pass over them. A base file that is
// missing, unreadable or does not compile is skipped and not counted; the others still load,
// and the base names each file left out and why (CompiledBase::problems). A UTF-8 byte order
// mark at the start of a file is dropped.
class BaseLoader {
 public:
  // A base file's name ends in .yar or .yara, in any case.
  static bool IsBaseFileName(const char* name);
  // Every *.yar / *.yara regular file of the folder, sorted by name; those that cannot be read
  // go to `unread` when it is given.
  static std::vector<BaseText> ReadFolder(const std::string& folder,
                                          std::vector<BaseProblem>* unread = nullptr);
  // The problems name first the files that do not compile alone, in the order given, then
  // those that compile alone but not with the others.
  // groupStrings bounds the rule groups (kGroupStrings).
  static CompiledBase Load(const std::vector<BaseText>& bases, size_t groupStrings = kGroupStrings);
  // One group of the plan compiled as the loader compiles it (the parts named as their files,
  // files[part.file]), before it is compacted; nullptr when libyara refuses it. For the bench
  // that times the loader's steps.
  static YR_RULES* CompileGroup(const std::vector<PlannedText>& parts,
                                const std::vector<const BaseText*>& files);
  // Each rule's metadata, read from the groups that hold it; nullopt when the groups do not
  // cover ruleCount rules with indexes in order.
  static std::optional<RuleSet> Describe(const std::vector<RuleGroup>& groups, size_t ruleCount,
                                         int filesLoaded);

  // Base files larger than this are not read.
  static constexpr size_t kMaxBaseBytes = 256u << 20;
};

}  // namespace morvex

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct YR_RULES;

namespace morvex {

// libyara's compiled rules to and from bytes in memory, so that whoever stores them can
// digest exactly the bytes that are written and later loaded.
class RulesBytes {
 public:
  struct Deleter {
    void operator()(YR_RULES* rules) const;
  };
  using Owned = std::unique_ptr<YR_RULES, Deleter>;

  static std::optional<std::string> Save(YR_RULES* rules);
  // New rules owned by the caller, or nullptr when libyara refuses the bytes. libyara trusts
  // what it loads: the bytes must be ones Save produced, checked by digest beforehand.
  static YR_RULES* Load(std::string_view bytes);
  // A copy of the rules made through their saved form, which takes only the memory the rules
  // use (a compiler leaves them in buffers of a megabyte or more each). Null when libyara
  // cannot make it.
  static Owned Copy(YR_RULES* rules);
};

}  // namespace morvex

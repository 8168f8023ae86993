#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvex/firstpass/FirstPass.h"
#include "morvex/firstpass/RuleSource.h"

struct hs_scratch;
struct hs_stream;

namespace morvex {

// One form in which a string of a rule occurs: its bytes as the object holds them (a wide
// form with its zero bytes), found wherever libyara finds that form.
struct ExactPattern {
  std::string bytes;
  // For a hex string with wildcards: the bits of each byte that must match (empty: all of
  // every byte), and the run of whole bytes that Hyperscan looks for, each place it is found
  // then checked whole.
  std::string mask;
  uint32_t anchor = 0;
  uint32_t anchorLength = 0;
  // A regular expression: bytes is its Hyperscan pattern, and width the length of all its
  // matches where that matters (a whole word), 0 otherwise.
  bool regex = false;
  uint32_t width = 0;
  bool caseless = false;
  bool wide = false;      // the wide form: libyara checks a whole word in wide characters
  bool fullword = false;  // found only between bytes that are not letters or digits
  bool everyMatch = false;  // counted: every occurrence matters, not only the first
  uint32_t string = 0;      // the id of the string it is a form of

  // Whether each place found is checked before it counts.
  bool Checked() const { return fullword || !mask.empty() || (!regex && anchorLength != bytes.size()); }
  bool operator==(const ExactPattern&) const = default;
};

// The forms of a string whose occurrences Hyperscan finds exactly as libyara does: texts with
// ascii, wide, nocase and fullword, and hex strings of a fixed length (bytes, wildcards and
// half bytes) with a run of at least kMinAnchor whole bytes. A regular expression whose
// presence alone counts (not counted) too, where Hyperscan reads it as libyara does and where
// a match, its repeats at either end cut to their least, is at most kMaxRegexWidth bytes long,
// as libyara looks no further; with fullword, only one whose matches have a single length. nullopt for the others
// (regular expressions, hex strings with wildcards, jumps or alternatives, xor, base64), and
// for a counted string whose ascii and wide forms could start at the same offset, which
// libyara counts once.
std::optional<std::vector<ExactPattern>> ExactPatternsOf(const SourceString& string, uint32_t id, bool counted);
inline constexpr size_t kMinAnchor = 3;
inline constexpr unsigned kMaxRegexWidth = 4096;

// A regular expression that matches somewhere exactly where the given one does: repeats at
// its start and end cut to their least, brackets around the whole taken off. nullopt when
// nothing would be left.
std::optional<std::string> PresenceForm(const std::string& regex);

// A Hyperscan database of the patterns, the literals or the regular expressions, each reported
// under its index; empty when Hyperscan cannot build it or there are none of that kind.
FirstPassDatabase BuildExactDatabase(const std::vector<ExactPattern>& patterns, bool regexes = false);

// How often each string occurs in one object, as libyara counts: every occurrence of every
// form, up to libyara's limit per string, a whole word only where that is asked for.
class ExactScan {
 public:
  ExactScan(const FirstPassDatabase& literals, const FirstPassDatabase& regexes,
            const std::vector<ExactPattern>& patterns, size_t strings);
  ~ExactScan();
  ExactScan(const ExactScan&) = delete;
  ExactScan& operator=(const ExactScan&) = delete;

  bool ready() const { return ready_; }
  void Begin();
  void Feed(const uint8_t* part, size_t size);
  // With all of the object's bytes, for the whole-word checks. False when the counts cannot be
  // trusted (the scan failed, too many places to check).
  bool Finish(const uint8_t* data, size_t size);
  const std::vector<uint32_t>& counts() const { return counts_; }

  // libyara keeps no more matches of one string than this.
  static constexpr uint32_t kMaxMatches = 1000000;
  // Places to check whole (whole words, hex strings with wildcards) kept for one object; past
  // this the counts are not trusted.
  static constexpr size_t kMaxCandidates = 1u << 20;

 private:
  static int OnMatch(unsigned id, unsigned long long from, unsigned long long to, unsigned flags, void* self);

  // A stream through one database.
  struct Stream {
    hs_scratch* scratch = nullptr;
    hs_stream* stream = nullptr;
  };
  const std::vector<ExactPattern>& patterns_;
  Stream streams_[2];
  bool ready_ = false;
  std::vector<uint32_t> counts_;
  std::vector<std::pair<uint32_t, uint64_t>> candidates_;  // pattern, end offset of what was found
  bool failed_ = false;
};

}  // namespace morvex

#include "morvex/firstpass/ExactStrings.h"

#include <hs/hs.h>
#include <yara.h>

#include <algorithm>
#include <cctype>

#include "morvex/firstpass/HyperscanPatterns.h"
#include "morvex/firstpass/StringLiterals.h"
#include "platform/posix/HexDigit.h"

namespace morvex {
namespace {

static_assert(ExactScan::kMaxMatches == YR_MAX_STRING_MATCHES);

// A hex string's body as bytes and masks; nullopt for jumps, alternatives, negations or
// anything else that is not one byte, '??' or a half byte.
bool MaskedHexBytes(const std::string& body, std::string& bytes, std::string& mask) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (std::isspace(static_cast<unsigned char>(body[i]))) continue;
    if (i + 1 >= body.size()) return false;
    const char a = body[i], b = body[i + 1];
    const int hi = posix::HexDigit(a), lo = posix::HexDigit(b);
    if ((hi < 0 && a != '?') || (lo < 0 && b != '?')) return false;
    bytes += static_cast<char>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
    mask += static_cast<char>((hi < 0 ? 0 : 0xf0) | (lo < 0 ? 0 : 0x0f));
    ++i;
  }
  return !bytes.empty();
}

// libyara's letters and digits: ASCII only.
bool IsWordByte(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool SameByte(char a, char b, bool caseless) {
  if (caseless)
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  return a == b;
}

// One element of a regular expression's top level: an atom and its repeat ("" for none).
struct Element {
  std::string atom;
  std::string repeat;
  size_t least = 1;  // the fewest times the repeat allows
  bool varies = false;
};

// The index past the atom that starts at `at`: an escape, a class, a group or one character;
// npos for what is not followed.
size_t AtomEnd(const std::string& re, size_t at) {
  const char c = re[at];
  if (c == '\\') return at + 2 <= re.size() ? (re[at + 1] == 'x' ? at + 4 : at + 2) : std::string::npos;
  if (c == '[' || c == '(') {
    int depth = 0;
    bool inClass = false;
    for (size_t i = at; i < re.size(); ++i) {
      if (re[i] == '\\') {
        ++i;
        continue;
      }
      if (inClass) {
        // A ']' right after '[' or '[^' belongs to the class.
        if (re[i] == ']' && !(re[i - 1] == '[' || (re[i - 1] == '^' && re[i - 2] == '['))) {
          inClass = false;
          if (depth == 0) return i + 1;
        }
        continue;
      }
      if (re[i] == '[') inClass = true;
      else if (re[i] == '(') ++depth;
      else if (re[i] == ')' && --depth == 0) return i + 1;
    }
    return std::string::npos;
  }
  if (c == ')' || c == '|' || c == '*' || c == '+' || c == '?' || c == '{') return std::string::npos;
  return at + 1;
}

// The alternatives of the top level; one for an expression without '|' there.
std::optional<std::vector<std::string>> Alternatives(const std::string& re) {
  std::vector<std::string> branches;
  size_t from = 0;
  for (size_t at = 0; at <= re.size();) {
    if (at == re.size() || re[at] == '|') {
      branches.push_back(re.substr(from, at - from));
      from = ++at;
      continue;
    }
    const size_t end = AtomEnd(re, at);
    if (end == std::string::npos || end > re.size()) {
      // Repeats and the like: one character.
      if (re[at] == ')' || re[at] == '(') return std::nullopt;
      ++at;
      continue;
    }
    at = end;
  }
  return branches;
}

std::optional<std::vector<Element>> TopLevel(const std::string& re) {
  std::vector<Element> elements;
  for (size_t at = 0; at < re.size();) {
    if (re[at] == '|') return std::nullopt;
    const size_t end = AtomEnd(re, at);
    if (end == std::string::npos || end > re.size()) return std::nullopt;
    Element e{re.substr(at, end - at), "", 1, false};
    at = end;
    if (at < re.size() && (re[at] == '*' || re[at] == '+' || re[at] == '?')) {
      e.least = re[at] == '+' ? 1 : 0;
      e.varies = true;
      e.repeat = re.substr(at, 1);
      ++at;
    } else if (at < re.size() && re[at] == '{') {
      const size_t close = re.find('}', at);
      if (close == std::string::npos) return std::nullopt;
      const std::string inside = re.substr(at + 1, close - at - 1);
      const size_t comma = inside.find(',');
      const std::string low = inside.substr(0, comma);
      if (low.size() > 4 || !std::all_of(low.begin(), low.end(), [](char d) { return d >= '0' && d <= '9'; }))
        return std::nullopt;
      e.least = low.empty() ? 0 : static_cast<size_t>(std::stoi(low));
      e.varies = comma != std::string::npos && inside.substr(comma + 1) != low;
      e.repeat = re.substr(at, close + 1 - at);
      at = close + 1;
    }
    // A lazy repeat matches the same places.
    if (!e.repeat.empty() && at < re.size() && re[at] == '?') e.repeat += re[at++];
    elements.push_back(std::move(e));
  }
  return elements;
}

}  // namespace

std::optional<std::string> PresenceForm(const std::string& regex) {
  // A|B is somewhere where A or B is: each alternative is cut on its own.
  if (std::optional<std::vector<std::string>> branches = Alternatives(regex); branches && branches->size() > 1) {
    std::string out;
    for (const std::string& branch : *branches) {
      std::optional<std::string> cut = PresenceForm(branch);
      if (!cut) return std::nullopt;
      out += (out.empty() ? "" : "|") + *cut;
    }
    return out;
  }
  std::optional<std::vector<Element>> elements = TopLevel(regex);
  if (!elements) return regex;
  // (X) alone: X. A group that is not the whole expression stays as it is.
  if (elements->size() == 1 && elements->front().repeat.empty() && elements->front().atom.size() > 2 &&
      elements->front().atom[0] == '(' && elements->front().atom[1] != '?') {
    const std::string& atom = elements->front().atom;
    return PresenceForm(atom.substr(1, atom.size() - 2));
  }
  // A match with the repeats at either end taken the fewest times is a match, inside any other.
  auto cut = [](Element& e) {
    if (e.least == 0) return false;
    e.repeat = e.least == 1 ? "" : "{" + std::to_string(e.least) + "}";
    return true;
  };
  while (!elements->empty() && elements->back().varies && !cut(elements->back())) elements->pop_back();
  if (!elements->empty() && elements->back().varies) elements->back().varies = false;
  while (!elements->empty() && elements->front().varies && !cut(elements->front())) elements->erase(elements->begin());
  if (elements->empty()) return std::nullopt;
  std::string out;
  for (const Element& e : *elements) out += e.atom + e.repeat;
  return out;
}

std::optional<std::vector<ExactPattern>> ExactPatternsOf(const SourceString& string, uint32_t id, bool counted) {
  if (string.encoded) return std::nullopt;
  std::vector<ExactPattern> forms;
  if (string.kind == SourceString::Kind::Hex) {
    ExactPattern form;
    form.everyMatch = counted;
    form.string = id;
    if (!MaskedHexBytes(string.value, form.bytes, form.mask)) return std::nullopt;
    // The longest run of whole bytes, the first of equals.
    size_t best = 0, bestLength = 0;
    for (size_t i = 0; i < form.mask.size();) {
      size_t j = i;
      while (j < form.mask.size() && static_cast<uint8_t>(form.mask[j]) == 0xff) ++j;
      if (j - i > bestLength) best = i, bestLength = j - i;
      i = j + 1;
    }
    if (bestLength < std::min(kMinAnchor, form.bytes.size())) return std::nullopt;
    if (bestLength == form.bytes.size()) form.mask.clear();
    form.anchor = static_cast<uint32_t>(best);
    form.anchorLength = static_cast<uint32_t>(bestLength);
    forms.push_back(std::move(form));
    return forms;
  }
  if (string.kind == SourceString::Kind::Regex) {
    if (counted) return std::nullopt;
    // A whole word is checked around the match libyara finds, which the repeats at its ends
    // decide: those stay.
    const std::optional<std::string> present = string.fullword ? string.value : PresenceForm(string.value);
    if (!present) return std::nullopt;
    const bool ascii = string.ascii || !string.wide;
    for (int wide = 0; wide < 2; ++wide) {
      if (wide ? !string.wide : !ascii) continue;
      std::optional<ExactRegex> regex = ExactHyperscanPattern(*present, string.nocase, string.dotAll, wide);
      if (!regex || regex->maxWidth > kMaxRegexWidth) return std::nullopt;
      // A whole word is checked around the match, which must then have one length.
      if (string.fullword && regex->minWidth != regex->maxWidth) return std::nullopt;
      ExactPattern p;
      p.bytes = std::move(regex->pattern);
      p.regex = true;
      p.width = string.fullword ? regex->maxWidth : 0;
      p.anchorLength = p.width;
      p.caseless = string.nocase;
      p.wide = wide;
      p.fullword = string.fullword;
      p.string = id;
      forms.push_back(std::move(p));
    }
    return forms;
  }
  if (string.kind != SourceString::Kind::Text || string.value.empty()) return std::nullopt;
  const bool ascii = string.ascii || !string.wide;
  auto form = [&](std::string bytes, bool wide) {
    ExactPattern p;
    p.anchorLength = static_cast<uint32_t>(bytes.size());
    p.bytes = std::move(bytes);
    p.caseless = string.nocase;
    p.wide = wide;
    p.fullword = string.fullword;
    p.everyMatch = counted;
    p.string = id;
    return p;
  };
  if (ascii) forms.push_back(form(string.value, false));
  if (string.wide) forms.push_back(form(Widened(string.value), true));
  if (counted && forms.size() == 2) {
    // Both forms start at one offset only where the text's bytes agree with the wide form's
    // first bytes; libyara then has one match there.
    const std::string& a = forms[0].bytes;
    const std::string& w = forms[1].bytes;
    bool apart = false;
    for (size_t i = 0; i < a.size() && !apart; ++i) apart = !SameByte(a[i], w[i], string.nocase);
    if (!apart) return std::nullopt;
  }
  return forms;
}

FirstPassDatabase BuildExactDatabase(const std::vector<ExactPattern>& patterns, bool regexes) {
  std::vector<const char*> expressions;
  std::vector<size_t> lengths;
  std::vector<unsigned> flags, ids;
  if (regexes) {
    for (size_t i = 0; i < patterns.size(); ++i) {
      const ExactPattern& p = patterns[i];
      if (!p.regex) continue;
      expressions.push_back(p.bytes.c_str());
      // Written so that '.' is any byte only where libyara's is.
      flags.push_back(PatternFlags(p.caseless) | (p.fullword ? 0u : HS_FLAG_SINGLEMATCH));
      ids.push_back(static_cast<unsigned>(i));
    }
    return FirstPassDatabase::BuildPatterns(expressions, flags, ids);
  }
  for (size_t i = 0; i < patterns.size(); ++i) {
    const ExactPattern& p = patterns[i];
    if (p.regex) continue;
    if (p.bytes.empty() || p.anchorLength == 0 || p.anchor + p.anchorLength > p.bytes.size()) return {};
    expressions.push_back(p.bytes.data() + p.anchor);
    lengths.push_back(p.anchorLength);
    flags.push_back((p.caseless ? HS_FLAG_CASELESS : 0u) |
                    (p.everyMatch || p.Checked() ? 0u : HS_FLAG_SINGLEMATCH));
    ids.push_back(static_cast<unsigned>(i));
  }
  return FirstPassDatabase::BuildLiterals(expressions, lengths, flags, ids);
}

ExactScan::ExactScan(const FirstPassDatabase& literals, const FirstPassDatabase& regexes,
                     const std::vector<ExactPattern>& patterns, size_t strings)
    : patterns_(patterns), counts_(strings, 0) {
  const bool wanted[2] = {
      std::any_of(patterns.begin(), patterns.end(), [](const ExactPattern& p) { return !p.regex; }),
      std::any_of(patterns.begin(), patterns.end(), [](const ExactPattern& p) { return p.regex; })};
  const FirstPassDatabase* databases[2] = {&literals, &regexes};
  ready_ = wanted[0] || wanted[1];
  for (int i = 0; i < 2; ++i) {
    if (!wanted[i]) continue;
    Stream& s = streams_[i];
    if (databases[i]->empty() || hs_alloc_scratch(databases[i]->get(), &s.scratch) != HS_SUCCESS ||
        hs_open_stream(databases[i]->get(), 0, &s.stream) != HS_SUCCESS)
      ready_ = false;
  }
}

ExactScan::~ExactScan() {
  for (Stream& s : streams_) {
    if (s.stream) hs_close_stream(s.stream, s.scratch, nullptr, nullptr);
    if (s.scratch) hs_free_scratch(s.scratch);
  }
}

void ExactScan::Begin() {
  std::fill(counts_.begin(), counts_.end(), 0);
  candidates_.clear();
  failed_ = !ready_;
  for (Stream& s : streams_)
    if (s.stream && hs_reset_stream(s.stream, 0, s.scratch, nullptr, nullptr) != HS_SUCCESS) failed_ = true;
}

int ExactScan::OnMatch(unsigned id, unsigned long long, unsigned long long to, unsigned, void* selfPtr) {
  auto* self = static_cast<ExactScan*>(selfPtr);
  if (id >= self->patterns_.size()) {
    self->failed_ = true;
    return 1;
  }
  const ExactPattern& p = self->patterns_[id];
  if (p.Checked()) {
    if (self->candidates_.size() >= kMaxCandidates) {
      self->failed_ = true;
      return 1;
    }
    self->candidates_.emplace_back(id, to);
    return 0;
  }
  uint32_t& count = self->counts_[p.string];
  if (count < kMaxMatches) ++count;
  return 0;
}

void ExactScan::Feed(const uint8_t* part, size_t size) {
  while (!failed_ && size > 0) {
    const size_t n = std::min(size, FirstPassScan::kMaxPart);
    for (Stream& s : streams_) {
      if (!s.stream || failed_) continue;
      const hs_error_t rc = hs_scan_stream(s.stream, reinterpret_cast<const char*>(part),
                                           static_cast<unsigned>(n), 0, s.scratch, OnMatch, this);
      if (rc != HS_SUCCESS) failed_ = true;
    }
    part += n;
    size -= n;
  }
}

bool ExactScan::Finish(const uint8_t* data, size_t size) {
  if (failed_) return false;
  // Matches that end with the stream are reported when it closes.
  for (Stream& s : streams_)
    if (s.stream && hs_reset_stream(s.stream, 0, s.scratch, OnMatch, this) != HS_SUCCESS) failed_ = true;
  if (failed_) return false;
  for (const auto& [id, found] : candidates_) {
    const ExactPattern& p = patterns_[id];
    // A regular expression's bytes are its pattern; its matches are width long.
    const size_t length = p.regex ? p.width : p.bytes.size();
    // Where the whole pattern would start and end around the run found.
    const uint64_t before = p.anchor + static_cast<uint64_t>(p.anchorLength);
    if (found > size || !data) return false;
    if (found < before) continue;
    const size_t at = found - before;
    if (size - at < length) continue;
    const size_t end = at + length;
    if (!p.mask.empty()) {
      bool same = true;
      for (size_t i = 0; i < length && same; ++i)
        same = ((data[at + i] ^ static_cast<uint8_t>(p.bytes[i])) & static_cast<uint8_t>(p.mask[i])) == 0;
      if (!same) continue;
    }
    // As libyara checks a whole word: the wide form looks at the wide characters around it.
    bool whole = true;
    if (!p.fullword) {
    } else if (p.wide) {
      if (at >= 2 && data[at - 1] == 0 && IsWordByte(data[at - 2])) whole = false;
      if (end + 1 < size && data[end + 1] == 0 && IsWordByte(data[end])) whole = false;
    } else {
      if (at >= 1 && IsWordByte(data[at - 1])) whole = false;
      if (end < size && IsWordByte(data[end])) whole = false;
    }
    uint32_t& count = counts_[p.string];
    if (whole && count < kMaxMatches) ++count;
  }
  return true;
}

}  // namespace morvex

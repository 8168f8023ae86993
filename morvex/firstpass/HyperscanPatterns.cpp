#include "morvex/firstpass/HyperscanPatterns.h"

#include <hs/hs.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/posix/HexDigit.h"

namespace morvex {
namespace {

// A byte as \xHH.
std::string Spelled(unsigned char c) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

// Long counted repeats make Hyperscan's compile slow: a hundred patterns with a jump of up to
// 256 bytes take 0.7 s, with up to 32 bytes 0.1 s.
constexpr int kMaxRepeat = 32;
// A pattern that stands for a regular expression exactly may repeat more: such patterns are few.
constexpr int kMaxExactRepeat = 256;

// The count of a repeat or a jump; nullopt for anything but digits, and above the limit.
std::optional<int> RepeatCount(const std::string& digits, int limit = kMaxRepeat) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  for (char d : digits)
    if (!std::isdigit(static_cast<unsigned char>(d))) return std::nullopt;
  const int count = std::stoi(digits);
  if (count > limit) return std::nullopt;
  return count;
}

// A count or a range of counts, its bounds apart by `separator` ("n", "n<s>m", "n<s>", "<s>m",
// "<s>"; an absent low bound is 0), as a Hyperscan repeat: {n}, {n,m} or {n,}.
std::optional<std::string> CountedRepeat(const std::string& inside, char separator, int limit = kMaxRepeat) {
  const size_t at = inside.find(separator);
  if (at == std::string::npos) {
    const std::optional<int> count = RepeatCount(inside, limit);
    if (!count) return std::nullopt;
    return "{" + std::to_string(*count) + "}";
  }
  const std::string low = inside.substr(0, at), high = inside.substr(at + 1);
  const std::optional<int> from = low.empty() ? std::optional<int>(0) : RepeatCount(low, limit);
  if (!from) return std::nullopt;
  if (high.empty()) return "{" + std::to_string(*from) + ",}";
  const std::optional<int> to = RepeatCount(high, limit);
  if (!to || *to < *from) return std::nullopt;
  return "{" + std::to_string(*from) + "," + std::to_string(*to) + "}";
}

// The members of libyara's classes \d \w \s, as they go inside brackets.
const char* ClassMembers(char letter) {
  switch (letter) {
    case 'd': return "0-9";
    case 'w': return "a-zA-Z0-9_";
    case 's': return "\\x09\\x0a\\x0b\\x0c\\x0d\\x20";
    default: return nullptr;
  }
}

// How a regular expression is written: as a pattern that matches wherever libyara's does and
// maybe more (for a first pass), or as one that matches exactly where it does, in its ascii or
// its wide form.
struct RegexForm {
  bool exact = false;
  bool wide = false;
  bool dotAll = false;
};

// Writes a regular expression; see HyperscanPattern and ExactHyperscanPattern.
class RegexWriter {
 public:
  explicit RegexWriter(const std::string& re, RegexForm form = {}) : re_(re), form_(form) {}

  std::optional<std::string> Write() {
    while (at_ < re_.size()) {
      if (!Next()) return std::nullopt;
    }
    if (depth_ != 0) return std::nullopt;
    return out_;
  }

 private:
  bool Next() {
    const char c = re_[at_++];
    switch (c) {
      case '\\': return Escape();
      case '[': return Class();
      case '{': return Repeat();
      case '(':
        // Groups of other kinds came with other libyaras.
        if (at_ < re_.size() && re_[at_] == '?') return false;
        ++depth_;
        out_ += c;
        return true;
      case ')':
        if (--depth_ < 0) return false;
        out_ += c;
        return true;
      case '|': case '*': case '+': case '?':
        out_ += c;
        return true;
      case '.':
        // Without the 's' flag libyara's '.' is any byte but a line feed.
        Atom(form_.exact && !form_.dotAll ? "[^\\x0a]" : ".");
        return true;
      case '^': case '$': case '}': case ']':
        // Anchors are reported by a stream only at its end; a stray bracket is not followed.
        return false;
      default:
        Atom(Spelled(static_cast<unsigned char>(c)));
        return true;
    }
  }

  // One character of the expression: in the wide form, followed by a zero byte.
  void Atom(const std::string& atom) {
    if (form_.wide) out_ += "(?:" + atom + "\\x00)";
    else out_ += atom;
  }

  // An escaped byte, as \xHH; 0 when the escape is not one byte.
  std::optional<unsigned char> EscapedByte(char e) {
    switch (e) {
      case 't': return '\t';
      case 'n': return '\n';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'a': return '\a';
      case 'x': {
        if (at_ + 1 >= re_.size()) return std::nullopt;
        const int hi = posix::HexDigit(re_[at_]), lo = posix::HexDigit(re_[at_ + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        at_ += 2;
        return static_cast<unsigned char>(hi * 16 + lo);
      }
      default:
        if (std::isalnum(static_cast<unsigned char>(e))) return std::nullopt;
        return static_cast<unsigned char>(e);
    }
  }

  bool Escape() {
    if (at_ >= re_.size()) return false;
    const char e = re_[at_++];
    if (e == 'b' || e == 'B') {
      // A word boundary: kept where the pattern must be exact (libyara's and Hyperscan's words
      // are the same ASCII letters, digits and '_'), but not between wide characters; left out
      // otherwise, so that the pattern matches where libyara's does, and more.
      if (!form_.exact) return true;
      if (form_.wide) return false;
      out_ += '\\';
      out_ += e;
      return true;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(e)));
    if (const char* members = ClassMembers(lower); members && (e == 'd' || e == 'w' || e == 's' ||
                                                               e == 'D' || e == 'W' || e == 'S')) {
      Atom(std::string(e == lower ? "[" : "[^") + members + "]");
      return true;
    }
    const std::optional<unsigned char> byte = EscapedByte(e);
    if (!byte) return false;
    Atom(Spelled(*byte));
    return true;
  }

  bool Class() {
    if (form_.wide) {
      // The class is written alone, then taken as one wide character.
      RegexWriter inner(re_, RegexForm{form_.exact, false, form_.dotAll});
      inner.at_ = at_;
      if (!inner.Class()) return false;
      at_ = inner.at_;
      Atom(inner.out_);
      return true;
    }
    out_ += '[';
    if (at_ < re_.size() && re_[at_] == '^') {
      out_ += '^';
      ++at_;
    }
    // A ']' first is read differently by different readers.
    if (at_ < re_.size() && re_[at_] == ']') return false;
    bool any = false;
    // Whether the member before was one byte, which a '-' can make the start of a range.
    bool single = false;
    bool ending = false;
    const size_t start = at_;
    while (at_ < re_.size()) {
      const bool first = at_ == start;
      const char c = re_[at_++];
      if (c == ']') {
        out_ += ']';
        return any;
      }
      any = true;
      if (c == '-' && single && at_ < re_.size() && re_[at_] != ']') {
        // A range needs a byte at its end too.
        if (re_[at_] == '\\' && at_ + 1 < re_.size() && ClassMembers(re_[at_ + 1])) return false;
        out_ += '-';
        single = false;
        ending = true;
        continue;
      }
      // A '-' in the middle that makes no range is read differently by different readers.
      if (c == '-' && !first && at_ < re_.size() && re_[at_] != ']') return false;
      // The byte that ends a range starts none.
      single = !ending;
      ending = false;
      if (c == '[') return false;
      if (c != '\\') {
        out_ += Spelled(static_cast<unsigned char>(c));
        continue;
      }
      if (at_ >= re_.size()) return false;
      const char e = re_[at_++];
      if (const char* members = ClassMembers(e)) {
        out_ += members;
        single = false;
        continue;
      }
      // Negated classes and assertions inside a class are not followed.
      if (std::isalpha(static_cast<unsigned char>(e)) && !std::strchr("tnrfax", e)) return false;
      const std::optional<unsigned char> byte = EscapedByte(e);
      if (!byte) return false;
      out_ += Spelled(*byte);
    }
    return false;
  }

  // {n}, {n,}, {n,m} and libyara's {,m}.
  bool Repeat() {
    const size_t close = re_.find('}', at_);
    if (close == std::string::npos) return false;
    const std::optional<std::string> repeat =
        CountedRepeat(re_.substr(at_, close - at_), ',', form_.exact ? kMaxExactRepeat : kMaxRepeat);
    at_ = close + 1;
    if (!repeat) return false;
    out_ += *repeat;
    return true;
  }

  const std::string& re_;
  const RegexForm form_;
  size_t at_ = 0;
  int depth_ = 0;
  std::string out_;
};

// Writes a hex string's body; see HexHyperscanPattern.
class HexWriter {
 public:
  explicit HexWriter(const std::string& body) : body_(body) {}

  std::optional<std::string> Write() {
    while (Skip() && at_ < body_.size()) {
      const char c = body_[at_];
      if (c == '(' || c == '|' || c == ')') {
        if (c == '(') ++depth_;
        if (c == ')' && --depth_ < 0) return std::nullopt;
        out_ += c;
        ++at_;
      } else if (c == '[') {
        if (!Jump()) return std::nullopt;
      } else if (!Byte()) {
        return std::nullopt;
      }
    }
    if (depth_ != 0 || out_.empty()) return std::nullopt;
    return out_;
  }

 private:
  bool Skip() {
    while (at_ < body_.size() && std::isspace(static_cast<unsigned char>(body_[at_]))) ++at_;
    return true;
  }

  // XY, X?, ?Y or ??.
  bool Byte() {
    if (at_ + 1 >= body_.size()) return false;
    const char a = body_[at_], b = body_[at_ + 1];
    at_ += 2;
    const int hi = posix::HexDigit(a), lo = posix::HexDigit(b);
    if (a == '?' && b == '?') {
      out_ += '.';
    } else if (a == '?' && lo >= 0) {
      out_ += '[';
      for (int h = 0; h < 16; ++h) out_ += Spelled(static_cast<unsigned char>(h * 16 + lo));
      out_ += ']';
    } else if (hi >= 0 && b == '?') {
      out_ += "[" + Spelled(static_cast<unsigned char>(hi * 16)) + "-" +
              Spelled(static_cast<unsigned char>(hi * 16 + 15)) + "]";
    } else if (hi >= 0 && lo >= 0) {
      out_ += Spelled(static_cast<unsigned char>(hi * 16 + lo));
    } else {
      return false;  // '~' and anything else
    }
    return true;
  }

  // [n], [n-m], [n-], [-]
  bool Jump() {
    const size_t close = body_.find(']', at_);
    if (close == std::string::npos) return false;
    std::string inside;
    for (size_t i = at_ + 1; i < close; ++i)
      if (!std::isspace(static_cast<unsigned char>(body_[i]))) inside += body_[i];
    at_ = close + 1;
    const std::optional<std::string> repeat = CountedRepeat(inside, '-');
    if (!repeat) return false;
    out_ += "." + *repeat;
    return true;
  }

  const std::string& body_;
  size_t at_ = 0;
  int depth_ = 0;
  std::string out_;
};

// The shortest and longest width of a pattern's matches, as Hyperscan reads it; nullopt when
// it refuses the pattern.
std::optional<std::pair<unsigned, unsigned>> Widths(const std::string& pattern, bool caseless) {
  hs_expr_info_t* info = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_expression_info(pattern.c_str(), PatternFlags(caseless), &info, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    return std::nullopt;
  }
  const std::pair<unsigned, unsigned> widths{info->min_width, info->max_width};
  std::free(info);
  return widths;
}

// What Hyperscan makes of a pattern: nullopt when it refuses it or its matches can be shorter
// than shortestMatch (or empty, which rules nothing out).
std::optional<std::string> Checked(std::optional<std::string> pattern, bool caseless,
                                   size_t shortestMatch) {
  if (!pattern || pattern->empty()) return std::nullopt;
  const std::optional<std::pair<unsigned, unsigned>> widths = Widths(*pattern, caseless);
  if (!widths || widths->first == 0 || widths->first < shortestMatch) return std::nullopt;
  return pattern;
}

}  // namespace

// '.' matches any byte.
unsigned PatternFlags(bool caseless) { return HS_FLAG_DOTALL | (caseless ? HS_FLAG_CASELESS : 0); }

std::string SpelledPattern(std::string_view bytes) {
  std::string pattern;
  pattern.reserve(bytes.size() * 4);
  for (unsigned char c : bytes) pattern += Spelled(c);
  return pattern;
}

std::optional<std::string> HyperscanPattern(const std::string& regex, bool caseless,
                                            size_t shortestMatch) {
  return Checked(RegexWriter(regex).Write(), caseless, shortestMatch);
}

std::optional<ExactRegex> ExactHyperscanPattern(const std::string& regex, bool caseless, bool dotAll,
                                                bool wide) {
  std::optional<std::string> pattern = RegexWriter(regex, RegexForm{true, wide, dotAll}).Write();
  if (!pattern || pattern->empty()) return std::nullopt;
  const std::optional<std::pair<unsigned, unsigned>> widths = Widths(*pattern, caseless);
  if (!widths || widths->first == 0) return std::nullopt;
  return ExactRegex{std::move(*pattern), widths->first, widths->second};
}

std::optional<std::string> HexHyperscanPattern(const std::string& body) {
  return Checked(HexWriter(body).Write(), false, 1);
}

}  // namespace morvex

#include "morvex/firstpass/RegexPattern.h"

#include <hs/hs.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvex {
namespace {

std::string Byte(unsigned char c) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr int kMaxRepeat = 256;

// The members of libyara's classes \d \w \s, as they go inside brackets.
const char* ClassMembers(char letter) {
  switch (letter) {
    case 'd': return "0-9";
    case 'w': return "a-zA-Z0-9_";
    case 's': return "\\x09\\x0a\\x0b\\x0c\\x0d\\x20";
    default: return nullptr;
  }
}

class Writer {
 public:
  explicit Writer(const std::string& re) : re_(re) {}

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
      case '|': case '*': case '+': case '?': case '.':
        out_ += c;
        return true;
      case '^': case '$': case '}': case ']':
        // Anchors are reported by a stream only at its end; a stray bracket is not followed.
        return false;
      default:
        out_ += Byte(static_cast<unsigned char>(c));
        return true;
    }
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
        const int hi = HexValue(re_[at_]), lo = HexValue(re_[at_ + 1]);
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
      // A word boundary left out: the pattern matches where libyara's does, and more.
      return true;
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(e)));
    if (const char* members = ClassMembers(lower); members && (e == 'd' || e == 'w' || e == 's' ||
                                                               e == 'D' || e == 'W' || e == 'S')) {
      out_ += std::string(e == lower ? "[" : "[^") + members + "]";
      return true;
    }
    const std::optional<unsigned char> byte = EscapedByte(e);
    if (!byte) return false;
    out_ += Byte(*byte);
    return true;
  }

  bool Class() {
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
        out_ += Byte(static_cast<unsigned char>(c));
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
      out_ += Byte(*byte);
    }
    return false;
  }

  // {n}, {n,}, {n,m} and libyara's {,m}.
  bool Repeat() {
    const size_t close = re_.find('}', at_);
    if (close == std::string::npos) return false;
    const std::string inside = re_.substr(at_, close - at_);
    const size_t comma = inside.find(',');
    auto number = [](const std::string& digits, bool mayBeEmpty) -> std::optional<std::string> {
      if (digits.empty()) return mayBeEmpty ? std::optional<std::string>("") : std::nullopt;
      for (char d : digits)
        if (!std::isdigit(static_cast<unsigned char>(d))) return std::nullopt;
      // Long counted repeats make Hyperscan's compile slow and its database large.
      if (digits.size() > 3 || std::stoi(digits) > kMaxRepeat) return std::nullopt;
      return digits;
    };
    std::optional<std::string> low = number(inside.substr(0, comma), comma != std::string::npos);
    if (!low) return false;
    if (comma == std::string::npos) {
      out_ += "{" + *low + "}";
    } else {
      std::optional<std::string> high = number(inside.substr(comma + 1), true);
      if (!high) return false;
      out_ += "{" + (low->empty() ? std::string("0") : *low) + "," + *high + "}";
    }
    at_ = close + 1;
    return true;
  }

  const std::string& re_;
  size_t at_ = 0;
  int depth_ = 0;
  std::string out_;
};

}  // namespace

std::optional<std::string> HyperscanPattern(const std::string& regex, bool caseless,
                                            size_t shortestMatch) {
  std::optional<std::string> pattern = Writer(regex).Write();
  if (!pattern || pattern->empty()) return std::nullopt;
  hs_expr_info_t* info = nullptr;
  hs_compile_error_t* error = nullptr;
  const unsigned flags = HS_FLAG_DOTALL | (caseless ? HS_FLAG_CASELESS : 0);
  if (hs_expression_info(pattern->c_str(), flags, &info, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    return std::nullopt;
  }
  // A pattern that may match no byte matches every file, which rules nothing out.
  const bool tooShort = info->min_width == 0 || info->min_width < shortestMatch;
  std::free(info);
  if (tooShort) return std::nullopt;
  return pattern;
}

}  // namespace morvex

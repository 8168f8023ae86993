#include "morvex/firstpass/StringLiterals.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "morvex/firstpass/HyperscanPatterns.h"
#include "platform/posix/HexDigit.h"

namespace morvex {
namespace {

// The shortest match a pattern without a run must have.
constexpr size_t kBarePatternWidth = 8;

// The longest run of whole bytes outside alternatives; wildcards, jumps and alternatives end
// a run.
std::string LongestFixedRun(const std::string& body) {
  std::string best, run;
  int depth = 0;
  auto endRun = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (c == '(') {
      endRun();
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '[') {
      endRun();
      const size_t close = body.find(']', i);
      if (close == std::string::npos) return {};
      i = close;
    } else if (c == '~') {
      // Negated bytes came with a later libyara; rather no literal than a wrong one.
      return {};
    } else if (c == '?' || c == '|') {
      endRun();
      // A half-known byte takes its second digit along.
      if (c == '?' && i + 1 < body.size()) ++i;
    } else {
      const int hi = posix::HexDigit(c);
      const int lo = i + 1 < body.size() ? posix::HexDigit(body[i + 1]) : -1;
      if (hi < 0) return {};
      ++i;
      if (lo < 0) {
        // The second digit is a '?': only half of the byte is known.
        endRun();
        continue;
      }
      if (depth == 0) run += static_cast<char>(hi * 16 + lo);
    }
  }
  endRun();
  return best;
}

// Characters that stand for themselves in a regular expression.
bool IsPlainRegexChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view(" -_:@#%=!,;'\"<>~&`").find(c) != std::string_view::npos;
}

// The index past the bracket that closes the group or class opened at `open`; npos when the
// expression is not one this reader follows.
size_t SkipBracket(const std::string& re, size_t open) {
  int depth = 0;
  bool inClass = false;
  for (size_t i = open; i < re.size(); ++i) {
    const char c = re[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (inClass) {
      if (c == ']') {
        inClass = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '[') {
      // A ']' right after the '[' (or '[^') is ambiguous: not followed.
      const size_t first = i + 1 < re.size() && re[i + 1] == '^' ? i + 2 : i + 1;
      if (first < re.size() && re[first] == ']') return std::string::npos;
      inClass = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return i + 1;
      if (depth < 0) return std::string::npos;
    }
  }
  return std::string::npos;
}

// The longest run of characters that every match of the expression holds in a row. Only the
// top level is read, and only when it has no alternatives; a character under a quantifier that
// allows zero of it leaves the run, as does everything that is not plainly one character.
std::string LongestRegexRun(const std::string& re) {
  std::string best, run;
  auto endRun = [&] {
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  for (size_t i = 0; i < re.size();) {
    const char c = re[i];
    if (c == '|') return {};
    if (c == '(' || c == '[') {
      endRun();
      i = SkipBracket(re, i);
      if (i == std::string::npos) return {};
      continue;
    }
    if (c == '*' || c == '?' || c == '{') {
      // The character before may be absent.
      if (!run.empty()) run.pop_back();
      endRun();
      if (c == '{') {
        const size_t close = re.find('}', i);
        if (close == std::string::npos) return {};
        i = close;
      }
      ++i;
      if (i < re.size() && re[i] == '?') ++i;  // lazy
      continue;
    }
    if (c == '+') {
      // At least one of the character before: it stays, the run ends after it.
      endRun();
      ++i;
      if (i < re.size() && re[i] == '?') ++i;
      continue;
    }
    if (c == '\\' && i + 1 < re.size()) {
      const char e = re[i + 1];
      if (e == 'x' && i + 3 < re.size() && posix::HexDigit(re[i + 2]) >= 0 &&
          posix::HexDigit(re[i + 3]) >= 0) {
        run += static_cast<char>(posix::HexDigit(re[i + 2]) * 16 + posix::HexDigit(re[i + 3]));
        i += 4;
      } else if (!std::isalnum(static_cast<unsigned char>(e))) {
        run += e;
        i += 2;
      } else {
        // \d, \w, \b, \n and the like: a class, an assertion or a control character.
        endRun();
        i += 2;
      }
      continue;
    }
    if (IsPlainRegexChar(c)) run += c;
    else endRun();  // . ^ $ and anything else
    ++i;
  }
  endRun();
  return best;
}

std::vector<Literal> TextLiterals(const std::string& bytes, const SourceString& string) {
  std::vector<Literal> literals;
  // Without either modifier a string is matched as ascii.
  if (string.ascii || !string.wide) literals.push_back({bytes, string.nocase});
  if (string.wide) literals.push_back({Widened(bytes), string.nocase});
  return literals;
}

}  // namespace

std::string Widened(const std::string& text) {
  std::string wide;
  wide.reserve(text.size() * 2);
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

std::vector<Literal> LiteralsOf(const SourceString& string, bool patterns) {
  switch (string.kind) {
    case SourceString::Kind::Regex: {
      if (string.encoded) return {};
      const std::string run = LongestRegexRun(string.value);
      // A short run is in most files; the expression itself, which holds the run, in far
      // fewer. Without a run, only a pattern that no short match can meet is taken: one that
      // matches most files would send them all through every rule, where only the string's
      // own rule ran before. A wide expression keeps its run.
      if (patterns && run.size() < kPatternLength && !string.wide) {
        const size_t shortestMatch = run.empty() ? kBarePatternWidth : 1;
        if (std::optional<std::string> pattern =
                HyperscanPattern(string.value, string.nocase, shortestMatch))
          return {Literal{std::move(*pattern), string.nocase, true}};
      }
      if (run.empty()) return {};
      return TextLiterals(run, string);
    }
    case SourceString::Kind::Hex: {
      std::string run = LongestFixedRun(string.value);
      if (run.empty()) return {};
      // A run of one to three bytes is in most files; the whole string, which holds it, in far
      // fewer.
      if (patterns && run.size() < kPatternLength) {
        if (std::optional<std::string> pattern = HexHyperscanPattern(string.value))
          return {Literal{std::move(*pattern), false, true}};
      }
      return {Literal{std::move(run), false}};
    }
    case SourceString::Kind::Text:
      break;
  }
  if (string.encoded || string.value.empty()) return {};
  return TextLiterals(string.value, string);
}

size_t ShortestLiteral(const std::vector<Literal>& literals) {
  if (literals.empty()) return 0;
  auto length = [](const Literal& l) { return l.pattern ? kPatternLength : l.bytes.size(); };
  size_t shortest = length(literals.front());
  for (const Literal& l : literals) shortest = std::min(shortest, length(l));
  return shortest;
}

}  // namespace morvex

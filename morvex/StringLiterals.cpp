#include "morvex/StringLiterals.h"

#include <algorithm>
#include <cctype>

namespace morvex {
namespace {

std::string Widened(const std::string& text) {
  std::string wide;
  wide.reserve(text.size() * 2);
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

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
      const int hi = HexDigit(c);
      const int lo = i + 1 < body.size() ? HexDigit(body[i + 1]) : -1;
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

}  // namespace

std::vector<Literal> LiteralsOf(const SourceString& string) {
  switch (string.kind) {
    case SourceString::Kind::Regex:
      return {};
    case SourceString::Kind::Hex: {
      std::string run = LongestFixedRun(string.value);
      if (run.empty()) return {};
      return {Literal{std::move(run), false}};
    }
    case SourceString::Kind::Text:
      break;
  }
  if (string.encoded || string.value.empty()) return {};
  std::vector<Literal> literals;
  // Without either modifier a text is matched as ascii.
  if (string.ascii || !string.wide) literals.push_back({string.value, string.nocase});
  if (string.wide) literals.push_back({Widened(string.value), string.nocase});
  return literals;
}

size_t ShortestLiteral(const std::vector<Literal>& literals) {
  if (literals.empty()) return 0;
  size_t shortest = literals.front().bytes.size();
  for (const Literal& l : literals) shortest = std::min(shortest, l.bytes.size());
  return shortest;
}

}  // namespace morvex

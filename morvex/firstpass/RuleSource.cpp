/*
 * Turns rule source text into a SourceFile: each import kept as its source text, and each rule
 * with its identifier, its global and private flags, its strings, the tokens of its condition and
 * its begin and end offsets. Reader pulls tokens from Lexer one at a time into tok_, and each
 * reading step leaves tok_ on the first token it did not use. A hex string's body is not
 * tokenized; the reader hands it to Lexer::HexBody once it has seen the '{' after a string's '='.
 * Any error makes the whole file nullopt, and meta sections are checked for form but not kept.
 */
#include "morvex/firstpass/RuleSource.h"

#include <cctype>
#include <cstdlib>

#include "platform/posix/HexDigit.h"

namespace morvex {
namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Pulls tokens on demand: hex strings are only told apart from a rule's braces by where they
// stand, which the reader knows and the lexer does not.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // False at the end of the text or on anything unknown (see failed()).
  bool Next(SourceToken& token) {
    // SkipBlanks fails only on a block comment that is never closed.
    if (!SkipBlanks()) return Fail();
    tokenBegin_ = pos_;
    // The end of the text returns false without setting failed_, which is how Read tells a
    // finished file from a broken one.
    if (pos_ >= s_.size()) return false;
    token = SourceToken();
    const char c = s_[pos_];
    if (IsIdentStart(c)) {
      token.kind = SourceToken::Kind::Identifier;
      token.text = Word();
      return true;
    }
    // A lone '!' is a length reference, but "!=" is a two-byte symbol.
    if (c == '$' || c == '#' || c == '@' || c == '!') {
      if (c == '!' && Peek(1) == '=') return Symbol(token, 2);
      ++pos_;
      token.kind = c == '$'   ? SourceToken::Kind::StringRef
                   : c == '#' ? SourceToken::Kind::CountRef
                   : c == '@' ? SourceToken::Kind::OffsetRef
                              : SourceToken::Kind::LengthRef;
      token.text = Word();
      // Only '$' takes a trailing '*': "$a*" gives the text "a*", and "$*" gives "*" because Word
      // reads nothing.
      if (c == '$' && pos_ < s_.size() && s_[pos_] == '*') {
        token.text += '*';
        ++pos_;
      }
      return true;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return Number(token);
    if (c == '"') return Text(token);
    if (c == '/') return Regex(token);
    // Two-byte symbols are tried before single ones, so "==" is one token and not two '='.
    static const char* const kPairs[] = {"..", "==", "<=", ">=", "<<", ">>"};
    for (const char* pair : kPairs)
      if (c == pair[0] && Peek(1) == pair[1]) return Symbol(token, 2);
    if (std::string_view("()[]{},:=<>+-*\\%&|^~.").find(c) != std::string_view::npos)
      return Symbol(token, 1);
    return Fail();
  }

  // The body of a hex string, after its '{', up to and past the closing '}'.
  bool HexBody(std::string& body) {
    body.clear();
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '}') {
        ++pos_;
        return true;
      }
      // A comment inside a hex body is skipped with any blanks around it and stands as one space,
      // so a '}' inside the comment does not close the body.
      if (c == '/' && (Peek(1) == '/' || Peek(1) == '*')) {
        if (!SkipBlanks()) return Fail();
        body += ' ';
        continue;
      }
      body += c;
      ++pos_;
    }
    return Fail();
  }

  bool failed() const { return failed_; }
  size_t tokenBegin() const { return tokenBegin_; }
  size_t offset() const { return pos_; }

 private:
  // Past the end this gives '\0', which equals none of the characters it is compared with.
  char Peek(size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  bool Fail() {
    failed_ = true;
    return false;
  }

  bool SkipBlanks() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && Peek(1) == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '/' && Peek(1) == '*') {
        const size_t close = s_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) return false;
        pos_ = close + 2;
      } else {
        break;
      }
    }
    return true;
  }

  std::string Word() {
    const size_t start = pos_;
    while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  bool Symbol(SourceToken& token, size_t length) {
    token.kind = SourceToken::Kind::Symbol;
    token.text = std::string(s_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  bool Number(SourceToken& token) {
    token.kind = SourceToken::Kind::Number;
    const size_t start = pos_;
    int base = 10;
    // "0x1F" is read in base 16 and "0o17" in base 8; the two-byte prefix is then passed over.
    if (s_[pos_] == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) base = 16;
    if (s_[pos_] == '0' && (Peek(1) == 'o' || Peek(1) == 'O')) base = 8;
    if (base != 10) pos_ += 2;
    auto isDigit = [base](char d) {
      if (base == 16) return std::isxdigit(static_cast<unsigned char>(d)) != 0;
      // ':' is the byte after '9', so base 10 accepts '0' to '9' and base 8 accepts '0' to '7'.
      return d >= '0' && d < (base == 8 ? '8' : ':');
    };
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    // The digits leave out any prefix, so "0x" alone gives no digits and no value.
    std::string digits(s_.substr(start + (base == 10 ? 0 : 2), pos_ - start - (base == 10 ? 0 : 2)));
    bool integer = true;
    // A float such as 1.5, but not the range 1..5.
    if (base == 10 && Peek(0) == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
      ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      integer = false;
    }
    int64_t scale = 1;
    // A KB or MB suffix scales the value: "2KB" gives 2 * 1024 = 2048, and "1MB" gives 1048576.
    if ((Peek(0) == 'K' || Peek(0) == 'M') && Peek(1) == 'B') {
      scale = Peek(0) == 'K' ? 1024 : 1024 * 1024;
      pos_ += 2;
    }
    token.text = std::string(s_.substr(start, pos_ - start));
    // The token text always keeps the whole spelling, suffix included, but a value is set only for
    // integers of at most 15 digits; this length limit keeps strtoll within range for the digits
    // alone.
    if (!integer || digits.empty() || digits.size() > 15) return true;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, base);
    if (*end == '\0') token.value = static_cast<int64_t>(v) * scale;
    return true;
  }

  bool Text(SourceToken& token) {
    token.kind = SourceToken::Kind::Text;
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      // The quotes are not part of the text, and a line feed before the closing quote fails.
      if (c == '"') return true;
      if (c == '\n') return Fail();
      if (c != '\\') {
        token.text += c;
        continue;
      }
      const char e = Peek(0);
      ++pos_;
      switch (e) {
        case 't': token.text += '\t'; break;
        case 'n': token.text += '\n'; break;
        case 'r': token.text += '\r'; break;
        case '"': token.text += '"'; break;
        case '\\': token.text += '\\'; break;
        // "\x41" adds the byte 0x41; anything other than two hex digits after the x fails.
        case 'x': {
          const int hi = posix::HexDigit(Peek(0)), lo = posix::HexDigit(Peek(1));
          if (hi < 0 || lo < 0) return Fail();
          token.text += static_cast<char>(hi * 16 + lo);
          pos_ += 2;
          break;
        }
        default:
          return Fail();
      }
    }
    return Fail();
  }

  // A '/' always opens a regular expression in this language; division is '\'.
  bool Regex(SourceToken& token) {
    token.kind = SourceToken::Kind::Regex;
    ++pos_;
    while (pos_ < s_.size()) {
      // Escapes are kept as written, with the escaped byte copied along, so "\/" does not end the
      // expression; only 'i' and 's' are read as flags after the closing '/'.
      const char c = s_[pos_++];
      if (c == '\n') return Fail();
      if (c == '/') {
        while (pos_ < s_.size() && (s_[pos_] == 'i' || s_[pos_] == 's')) {
          if (s_[pos_] == 'i') token.caseless = true;
          if (s_[pos_] == 's') token.dotAll = true;
          ++pos_;
        }
        return true;
      }
      token.text += c;
      if (c == '\\' && pos_ < s_.size()) token.text += s_[pos_++];
    }
    return Fail();
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t tokenBegin_ = 0;
  bool failed_ = false;
};

bool IsSectionStart(const SourceToken& t) {
  return t.IsWord("meta") || t.IsWord("strings") || t.IsWord("condition");
}

class Reader {
 public:
  explicit Reader(std::string_view text) : lexer_(text), text_(text) {}

  std::optional<SourceFile> Read() {
    SourceFile file;
    while (Advance()) {
      // The offset of the first token, after any blanks and comments, so begin points at "import"
      // or at the rule's first keyword.
      const size_t begin = lexer_.tokenBegin();
      if (tok_.IsWord("import")) {
        if (!Advance() || tok_.kind != SourceToken::Kind::Text) return std::nullopt;
        // The import is kept as the source text from "import" through its closing quote.
        file.imports.emplace_back(text_.substr(begin, lexer_.offset() - begin));
        continue;
      }
      SourceRule rule;
      rule.begin = begin;
      if (!ReadRule(rule)) return std::nullopt;
      // The offset just past the brace that closes the rule, since ReadCondition stops on it.
      rule.end = lexer_.offset();
      file.rules.push_back(std::move(rule));
    }
    // Advance also returns false on a lexing error, so the loop ending is not enough to prove
    // success.
    if (lexer_.failed()) return std::nullopt;
    return file;
  }

 private:
  bool Advance() { return lexer_.Next(tok_); }

  bool Expect(SourceToken::Kind kind, std::string_view text) {
    return Advance() && tok_.Is(kind, text);
  }

  bool ReadRule(SourceRule& rule) {
    // Any number of global and private keywords, in any order, may come before "rule".
    while (tok_.IsWord("global") || tok_.IsWord("private")) {
      (tok_.IsWord("global") ? rule.global : rule.isPrivate) = true;
      if (!Advance()) return false;
    }
    if (!tok_.IsWord("rule") || !Advance() || tok_.kind != SourceToken::Kind::Identifier)
      return false;
    rule.identifier = tok_.text;
    if (!Advance()) return false;
    // Tags after ':' are skipped; the first token that is not an identifier must be the rule's
    // '{'.
    if (tok_.IsSymbol(":")) {
      while (Advance() && tok_.kind == SourceToken::Kind::Identifier) {
      }
    }
    if (!tok_.IsSymbol("{") || !Advance()) return false;
    // Meta and strings are both optional but must come in this order; condition is required.
    if (tok_.IsWord("meta") && !SkipMeta()) return false;
    if (tok_.IsWord("strings") && !ReadStrings(rule)) return false;
    if (!tok_.IsWord("condition") || !Expect(SourceToken::Kind::Symbol, ":")) return false;
    return ReadCondition(rule);
  }

  // Leaves tok_ on the next section's keyword.
  bool SkipMeta() {
    if (!Expect(SourceToken::Kind::Symbol, ":")) return false;
    while (Advance()) {
      // "key = -5" is accepted: a '-' is allowed before the value, and any token kind other than a
      // text, a number, true or false fails.
      if (IsSectionStart(tok_)) return true;
      if (tok_.kind != SourceToken::Kind::Identifier || !Expect(SourceToken::Kind::Symbol, "=") ||
          !Advance())
        return false;
      if (tok_.IsSymbol("-") && !Advance()) return false;
      const bool value = tok_.kind == SourceToken::Kind::Text ||
                         tok_.kind == SourceToken::Kind::Number || tok_.IsWord("true") ||
                         tok_.IsWord("false");
      if (!value) return false;
    }
    return false;
  }

  bool ReadStrings(SourceRule& rule) {
    if (!Expect(SourceToken::Kind::Symbol, ":") || !Advance()) return false;
    // A lone '$' declares a string with an empty id.
    while (tok_.kind == SourceToken::Kind::StringRef) {
      SourceString s;
      s.id = tok_.text;
      // "$a*" names a set of strings and cannot be a definition.
      if (!s.id.empty() && s.id.back() == '*') return false;
      if (!Expect(SourceToken::Kind::Symbol, "=") || !Advance()) return false;
      if (tok_.kind == SourceToken::Kind::Text) {
        s.kind = SourceString::Kind::Text;
        s.value = tok_.text;
      } else if (tok_.kind == SourceToken::Kind::Regex) {
        s.kind = SourceString::Kind::Regex;
        s.value = tok_.text;
        s.nocase = tok_.caseless;
        s.dotAll = tok_.dotAll;
      } else if (tok_.IsSymbol("{")) {
        s.kind = SourceString::Kind::Hex;
        // HexBody takes the text through the closing '}', so the Advance below starts on the
        // modifiers.
        if (!lexer_.HexBody(s.value)) return false;
      } else {
        return false;
      }
      if (!Advance() || !ReadModifiers(s)) return false;
      rule.strings.push_back(std::move(s));
    }
    return true;
  }

  // Leaves tok_ on what follows the modifiers.
  bool ReadModifiers(SourceString& s) {
    for (;;) {
      if (tok_.IsWord("nocase")) s.nocase = true;
      else if (tok_.IsWord("wide")) s.wide = true;
      else if (tok_.IsWord("ascii")) s.ascii = true;
      else if (tok_.IsWord("fullword")) s.fullword = true;
      else if (tok_.IsWord("private")) {
      } else if (tok_.IsWord("xor") || tok_.IsWord("base64") || tok_.IsWord("base64wide")) {
        s.encoded = true;
        if (!Advance()) return false;
        if (tok_.IsSymbol("(")) {
          // Arguments are skipped up to the first ')', and reaching the end of the text first
          // fails.
          while (Advance() && !tok_.IsSymbol(")")) {
          }
          if (!tok_.IsSymbol(")")) return false;
        } else {
          // With no arguments tok_ is already on the next token, so the loop goes on without
          // advancing again.
          continue;
        }
      } else {
        return true;
      }
      if (!Advance()) return false;
    }
  }

  // The condition runs to the brace that closes the rule.
  bool ReadCondition(SourceRule& rule) {
    while (Advance()) {
      // The first '}' ends the rule; an empty condition fails, and so does a '{' inside the
      // condition.
      if (tok_.IsSymbol("}")) return !rule.condition.empty();
      if (tok_.IsSymbol("{")) return false;
      rule.condition.push_back(tok_);
    }
    return false;
  }

  Lexer lexer_;
  std::string_view text_;
  SourceToken tok_;
};

}  // namespace

std::optional<SourceFile> ReadRuleSource(std::string_view text) { return Reader(text).Read(); }

}  // namespace morvex

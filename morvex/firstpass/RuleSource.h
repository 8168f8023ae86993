#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

// One token of a rule condition.
struct SourceToken {
  enum class Kind {
    Identifier,  // names and keywords alike
    StringRef,   // $a, $a* (text keeps the '*'), $ (empty text)
    CountRef,    // #a
    OffsetRef,   // @a
    LengthRef,   // !a
    Number,
    Text,        // a quoted text, decoded
    Regex,
    Symbol,      // operators and punctuation
  };
  Kind kind = Kind::Symbol;
  std::string text;
  std::optional<int64_t> value;  // integer numbers only
  bool caseless = false;         // a regex with the 'i' flag
  bool dotAll = false;           // a regex with the 's' flag

  bool Is(Kind k, std::string_view t) const { return kind == k && text == t; }
  bool IsWord(std::string_view t) const { return Is(Kind::Identifier, t); }
  bool IsSymbol(std::string_view t) const { return Is(Kind::Symbol, t); }
};

// One entry of a rule's strings section.
struct SourceString {
  enum class Kind { Text, Hex, Regex };
  std::string id;  // without the '$'; empty for an anonymous string
  Kind kind = Kind::Text;
  std::string value;  // decoded bytes of a text, the body of a hex string or of a regex
  bool nocase = false;  // also a regex's 'i' flag
  bool dotAll = false;  // a regex's 's' flag
  bool wide = false;
  bool ascii = false;
  bool fullword = false;
  // xor, base64, base64wide: the file holds an encoding of the text, not the text.
  bool encoded = false;
};

struct SourceRule {
  std::string identifier;
  bool global = false;
  bool isPrivate = false;
  // The rule's whole text in its file, modifiers included.
  size_t begin = 0;
  size_t end = 0;
  std::vector<SourceString> strings;
  std::vector<SourceToken> condition;
};

struct SourceFile {
  std::vector<std::string> imports;  // import statements as written
  std::vector<SourceRule> rules;
};

// Reads the rules of one base file that libyara has already accepted. nullopt when the text
// holds anything this reader does not know; the caller then treats the file as a whole.
std::optional<SourceFile> ReadRuleSource(std::string_view text);

}  // namespace morvex

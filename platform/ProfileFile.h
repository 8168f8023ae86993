#pragma once

// Private-profile (ini) files: what the programs keep their options and tasks in.
// Pure C++ on bytes (std::string holds the file's bytes as they are), so the fuzz build
// needs no Qt.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A profile file could not be written; the message names the file.
class ProfileWriteError : public std::runtime_error {
 public:
  ProfileWriteError(const std::string& path, const std::string& reason);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

namespace ProfileFiles {
// Where bare file names live: $XDG_CONFIG_HOME/vyr, default $HOME/.config/vyr.
std::string ConfigFolder();
// A name without '/' resolves in ConfigFolder(), matching an existing file there without regard
// to ASCII letter case ("Vyr32.ini", "vyr32.ini" and "VYR32.INI" are one file: the existing one
// wins; when none exists the name as given). A name with '/' is a path and stays as it is.
std::string ResolvePath(const std::string& fileName);

// How a value is written after "key=" so that reading gives back exactly its bytes. A value
// with a line break (or one that already starts with the mark "%%") is written "%%" followed
// by the value with '%', CR, LF and the blanks at either end percent-encoded; a value with a
// blank at either end, or in a matching pair of quotes, is written in double quotes; any
// other value as it is.
std::string StoredValue(std::string_view value);
// The value of a key line's text after "=" with the blanks around it removed: one pair of
// matching quotes taken off, then a "%%" value decoded (a '%' without two hex digits after it
// stays as it is). What look-ups give; whole-section reads give the stored text.
std::string ValueOf(std::string_view stored);
}  // namespace ProfileFiles

// One read of a file: opened, parsed and closed once, then any number of look-ups. A missing or
// unreadable file (or anything that is not a regular file) reads as empty (Exists() false).
// Only the first of repeated sections is seen, and in it the first of repeated keys.
class ProfileSnapshot {
 public:
  static ProfileSnapshot Read(const std::string& fileName);  // resolves bare names
  static ProfileSnapshot Parse(std::string_view bytes);

  bool Exists() const { return exists_; }
  bool HasSection(std::string_view section) const;
  std::vector<std::string> SectionNames() const;  // first occurrence of each, file order
  // Each key a look-up can find, once, in file order; a line starting with ";" is a comment here.
  std::vector<std::string> KeyNames(std::string_view section) const;
  // ProfileFiles::ValueOf the stored text, cut to 2047 bytes (never inside a UTF-8 character).
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  std::string String(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal with an optional sign, or "0x"/"0X" and up to 32 bits of hex (0xFFFFFFFF reads -1);
  // anything else, an overflow included, reads as `def`.
  int Int(std::string_view section, std::string_view key, int def) const;
  // The section's lines that hold "=", as "key=value" with key and value trimmed of blanks, in
  // file order (what reading a whole section gives); quotes and encoding are kept in this form
  // (ProfileFiles::ValueOf reads it), and lines starting with ";" are comments.
  std::vector<std::string> SectionLines(std::string_view section) const;

 private:
  struct KeyLine {
    std::string_view key;
    std::string_view value;  // trimmed, quotes kept
  };
  struct Section {
    std::string_view name;
    std::vector<KeyLine> lines;
    // (hash of the key without case, line), sorted: the first match is the first occurrence.
    // Flat and built once per section, so a big file costs no allocation per key.
    std::vector<std::pair<std::size_t, std::size_t>> byKey;
  };
  struct NoCase {  // hash and equality of names without regard to ASCII case
    std::size_t operator()(std::string_view s) const;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  const Section* Find(std::string_view section) const;
  const KeyLine* Find(const Section& section, std::string_view key) const;

  bool exists_ = false;
  // Shared and never moved, so the views below stay valid when a snapshot is copied or moved.
  std::shared_ptr<const std::string> bytes_;
  std::vector<Section> sections_;  // first occurrences only
  std::unordered_map<std::string_view, std::size_t, NoCase, NoCase> sectionIndex_;
};

// Edits of one file that keep every other line as it was; Save() replaces the file once,
// atomically (temporary file in the same folder, fsync, rename), so a full disk or a crash never
// leaves half a file. A link at the path is replaced by the file, never written through.
// Save() throws ProfileWriteError naming the file and leaves the old file intact; it creates
// ConfigFolder() for a bare name.
// Section and key names are trimmed of blanks, as reading trims them. New lines end in CR LF.
class ProfileEditor {
 public:
  static ProfileEditor Open(const std::string& fileName);   // starts from the file's current bytes
  static ProfileEditor Empty(const std::string& fileName);  // starts from nothing: a whole rewrite
  // Starts from the given bytes, as if the file held them.
  static ProfileEditor FromBytes(const std::string& fileName, std::string_view bytes);

  // The value is written as ProfileFiles::StoredValue gives it. Throws std::invalid_argument
  // for a section or key name that one line cannot hold (CR, LF, "]", "="; a key starting
  // with "[").
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Both remove the first occurrence only, as look-ups and writes see only that one.
  void DeleteKey(std::string_view section, std::string_view key);
  void DeleteSection(std::string_view section);

  const std::string& Path() const { return path_; }  // resolved
  std::string Bytes() const;
  void Save();

 private:
  enum class Kind { kOther, kHeader, kKey };
  struct Line {
    std::string text;      // without its line end
    std::string_view eol;  // "", "\r\n", "\n" or "\r"
    Kind kind = Kind::kOther;
    std::size_t nameBegin = 0, nameSize = 0;  // header or key name within text
    std::size_t valueBegin = 0;               // key lines: first byte of the trimmed value

    std::string_view Name() const { return std::string_view(text).substr(nameBegin, nameSize); }
  };
  struct Block {  // a header and the lines up to the next one; the first block has no header
    std::optional<Line> header;
    std::vector<Line> body;
  };

  ProfileEditor(std::string path, bool bareName);
  static Line MakeLine(std::string text, std::string_view eol);
  void Load(std::string_view bytes);
  void Reindex();
  Block* FindBlock(std::string_view section);
  Line* LastLine();

  std::string path_;
  bool bareName_ = false;
  int unreadable_ = 0;  // errno of a failed read of an existing file: Save() must not replace it
  std::vector<Block> blocks_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // lower-cased name -> block
};

// One key written as one operation (read, edit, replace).
void WriteProfileString(const std::string& fileName, std::string_view section,
                        std::string_view key, std::string_view value);

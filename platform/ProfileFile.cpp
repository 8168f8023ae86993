/*
 * Reads and edits ini-style profile files held as raw bytes. The read-only ProfileSnapshot and the
 * line-keeping ProfileEditor both split text with ForEachLine and sort lines with Classify, so
 * they agree on what is a header, a key line or other text. Values pass through StoredValue when
 * written and ValueOf when read, which round-trip any bytes. A snapshot keeps one shared copy of
 * the bytes and indexes views into it. An editor keeps owned lines grouped into header blocks,
 * with a lower-cased name index that must be rebuilt whenever blocks shift.
 */
#include "platform/ProfileFile.h"

#include "platform/posix/FileIo.h"
#include "platform/posix/PercentCoding.h"
#include "platform/posix/SafeOpen.h"
#include "platform/posix/TextCase.h"
#include "platform/posix/XdgFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";
// Longest value, in bytes, that ProfileSnapshot::Value gives back; CutToLimit enforces it.
constexpr std::size_t kMaxValue = 2047;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t NoCaseHash(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : s) h = (h ^ static_cast<unsigned char>(posix::AsciiLower(c))) * 1099511628211ull;
  return static_cast<std::size_t>(h);
}

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view StripBom(std::string_view bytes) {
  // Only one leading mark is removed; Bytes() adds one back when the text itself starts with one.
  return bytes.substr(0, kBom.size()) == kBom ? bytes.substr(kBom.size()) : bytes;
}

// Calls f(content, lineEnd) for each line; CR LF, LF and a lone CR each end a line.
template <class F>
void ForEachLine(std::string_view bytes, F&& f) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // CR LF counts as one line end only when both bytes are present, so a CR as the very last byte
    // is a one-byte end.
    const std::size_t end = bytes.find_first_of("\r\n", pos);
    // No line end is left, so the rest is the final line, given an empty end. Text that ends in a
    // line break makes no empty final call, and empty input makes no call at all.
    if (end == std::string_view::npos) {
      f(bytes.substr(pos), std::string_view());
      return;
    }
    const std::size_t eolSize =
        bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    f(bytes.substr(pos, end - pos), bytes.substr(end, eolSize));
    pos = end + eolSize;
  }
}

enum class LineKind { kOther, kHeader, kKey };

struct Classified {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // header or key name, trimmed
  std::string_view value;  // key lines: trimmed, quotes kept
};

// Views point into `line`.
Classified Classify(std::string_view line) {
  Classified c;
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  // A header needs '[' as the first non-blank byte and a later ']'; text after the ']' is ignored.
  // "[a=b" has no ']' and falls through to become a key named "[a".
  if (start < line.size() && line[start] == '[') {
    const std::size_t close = line.find(']', start + 1);
    if (close != std::string_view::npos) {
      c.kind = LineKind::kHeader;
      c.name = Trim(line.substr(start + 1, close - start - 1));
      return c;
    }
  }
  // The first '=' splits the line: "a=b=c" is key "a" with value "b=c", and a line starting with
  // '=' is a key with an empty name.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return c;
  c.kind = LineKind::kKey;
  c.name = Trim(line.substr(0, eq));
  c.value = Trim(line.substr(eq + 1));
  return c;
}

// A lone quote character is too short to be a pair and stays; two quotes give the empty value.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Marks a value written percent-encoded: one that a line could not hold as it is.
constexpr std::string_view kEncodedMark = "%%";

// Whole-section reads skip these, as the Windows profile rules do; look-ups still find them.
bool IsComment(std::string_view key) { return !key.empty() && key.front() == ';'; }

// Cuts to kMaxValue bytes; a UTF-8 character that the cut would split is left out whole, while
// bytes that are not UTF-8 are cut as bytes.
std::string_view CutToLimit(std::string_view v) {
  if (v.size() <= kMaxValue) return v;
  auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(v[i]) & 0xC0) == 0x80;
  };
  // lead walks back from the first byte past the cut over at most three continuation bytes.
  // Example: a three-byte character at 2045..2047 makes lead 2045 and size 3; 2045+3 > 2047, so
  // the cut falls at 2045 and the character is left out whole. If byte 2047 is not a continuation
  // byte, lead stays 2047 and the plain cut is used.
  std::size_t lead = kMaxValue;
  while (lead > 0 && kMaxValue - lead < 3 && continuation(lead)) --lead;
  if (lead < kMaxValue) {
    const unsigned char b = static_cast<unsigned char>(v[lead]);
    const std::size_t size = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // A malformed or truncated sequence is not taken as a character, so the plain byte cut applies
    // to it.
    bool whole = size > 0 && lead + size <= v.size();
    for (std::size_t i = lead + 1; whole && i < lead + size; ++i) whole = continuation(i);
    if (whole && lead + size > kMaxValue) return v.substr(0, lead);
  }
  return v.substr(0, kMaxValue);
}

std::optional<int> ParseInt(std::string_view s) {
  // A bare "0x" is too short for this branch, and it then fails as decimal at the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint64_t v = 0;
    for (char c : s.substr(2)) {
      const int d = posix::HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    // The 32-bit pattern, as flags and colours are written.
    return static_cast<int>(static_cast<std::uint32_t>(v));
  }
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
  // An empty string or a lone sign is no number.
  if (i == s.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    // Values up to INT_MAX + 1 get through so that a negative number can reach INT_MIN; the same
    // magnitude without a minus sign is rejected at the check below.
    if (v > static_cast<std::int64_t>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}



}  // namespace

ProfileWriteError::ProfileWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error("Cannot write the file " + path + ": " + reason), path_(path) {}

// ---------------------------------------------------------------------------------------------

namespace ProfileFiles {

std::string ConfigFolder() {
  const std::string base = posix::ConfigHome();
  // An empty or root config home gives "/vyr" rather than "//vyr".
  return base.empty() || base == "/" ? "/vyr" : base + "/vyr";
}

std::string StoredValue(std::string_view value) {
  const bool lineBreak = value.find_first_of("\r\n") != std::string_view::npos;
  // A value that already starts with the mark is encoded as well, so ValueOf never decodes a value
  // that was not encoded.
  if (lineBreak || value.substr(0, kEncodedMark.size()) == kEncodedMark) {
    // Blanks at either end are escaped because ValueOf trims before it decodes and would otherwise
    // drop them. Example: " a\nb" becomes the mark, an escape of the space, "a", an escape of LF,
    // then "b".
    std::size_t first = 0, last = value.size();
    while (first < last && IsBlank(value[first])) ++first;
    while (last > first && IsBlank(value[last - 1])) --last;
    std::string out(kEncodedMark);
    out.reserve(value.size() + 16);
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '%' || c == '\r' || c == '\n' || i < first || i >= last) {
        posix::AppendPercentEscape(out, static_cast<unsigned char>(c));
      } else {
        out += c;
      }
    }
    return out;
  }
  const bool edgeBlank = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  // Reading takes one pair of quotes off: a value that has them gets another pair.
  if (edgeBlank || Unquote(value).size() != value.size()) {
    std::string out = "\"";
    out.append(value).append("\"");
    return out;
  }
  return std::string(value);
}

std::string ValueOf(std::string_view stored) {
  // Trimming, then unquoting, then decoding undoes StoredValue's steps in reverse order, so a
  // decoded value is never trimmed or unquoted again.
  const std::string_view value = Unquote(Trim(stored));
  if (value.substr(0, kEncodedMark.size()) == kEncodedMark)
    return posix::PercentDecoded(value.substr(kEncodedMark.size()));
  return std::string(value);
}

std::string ResolvePath(const std::string& fileName) {
  if (fileName.find('/') != std::string::npos) return fileName;
  const std::string folder = ConfigFolder();
  std::string found;
  // If the folder cannot be opened, the name is used as given.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      // An exact spelling ends the search at once, ahead of any case-insensitive match; among the
      // other spellings the byte-wise smallest is kept, whatever the directory order.
      if (name == fileName) {
        found = name;
        break;
      }
      // Of several spellings, the same one every time.
      if (posix::SameIgnoringCase(name, fileName) && (found.empty() || name < found)) found = name;
    }
    ::closedir(dir);
  }
  return folder + "/" + (found.empty() ? fileName : found);
}

}  // namespace ProfileFiles

// ---------------------------------------------------------------------------------------------

std::size_t ProfileSnapshot::NoCase::operator()(std::string_view s) const { return NoCaseHash(s); }

bool ProfileSnapshot::NoCase::operator()(std::string_view a, std::string_view b) const {
  return posix::SameIgnoringCase(a, b);
}

ProfileSnapshot ProfileSnapshot::Read(const std::string& fileName) {
  std::string bytes;
  // Any read failure, a missing file included, gives a default snapshot whose Exists() is false.
  if (posix::ReadRegularFile(ProfileFiles::ResolvePath(fileName).c_str(), bytes) != 0) return ProfileSnapshot();
  return Parse(bytes);
}

ProfileSnapshot ProfileSnapshot::Parse(std::string_view bytes) {
  ProfileSnapshot s;
  s.exists_ = true;
  // StripBom's view is copied into the shared buffer before any view is taken, so every name and
  // value refers to this buffer and not to the caller's bytes.
  s.bytes_ = std::make_shared<const std::string>(StripBom(bytes));
  // Keys before the first header and in repeated sections are out of reach of look-ups.
  std::optional<std::size_t> current;
  ForEachLine(*s.bytes_, [&](std::string_view line, std::string_view) {
    const Classified c = Classify(line);
    if (c.kind == LineKind::kHeader) {
      // try_emplace records the position the section is about to take; on a repeated name it keeps
      // the first entry, and current stays empty until the next new header.
      const auto [it, added] = s.sectionIndex_.try_emplace(c.name, s.sections_.size());
      current.reset();
      if (added) {
        current = s.sections_.size();
        s.sections_.push_back(Section{c.name, {}, {}});
      }
    } else if (c.kind == LineKind::kKey && current) {
      s.sections_[*current].lines.push_back(KeyLine{c.name, c.value});
    }
  });
  for (Section& section : s.sections_) {
    section.byKey.reserve(section.lines.size());
    for (std::size_t i = 0; i < section.lines.size(); ++i)
      section.byKey.emplace_back(NoCaseHash(section.lines[i].key), i);
    // Sorting pairs puts equal hashes in line order, so the earliest line with a hash comes first
    // among them.
    std::sort(section.byKey.begin(), section.byKey.end());
  }
  return s;
}

const ProfileSnapshot::Section* ProfileSnapshot::Find(std::string_view section) const {
  // Names were stored trimmed, so the query is trimmed too; the map compares without ASCII case.
  const auto it = sectionIndex_.find(Trim(section));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const ProfileSnapshot::KeyLine* ProfileSnapshot::Find(const Section& section,
                                                      std::string_view key) const {
  key = Trim(key);
  const std::size_t hash = NoCaseHash(key);
  // Pairing the hash with index 0 finds the first entry for it; the loop then passes over other
  // keys that share the hash only by collision.
  auto it = std::lower_bound(section.byKey.begin(), section.byKey.end(),
                             std::pair<std::size_t, std::size_t>(hash, 0));
  for (; it != section.byKey.end() && it->first == hash; ++it)
    if (posix::SameIgnoringCase(section.lines[it->second].key, key)) return &section.lines[it->second];
  return nullptr;
}

bool ProfileSnapshot::HasSection(std::string_view section) const {
  return Find(section) != nullptr;
}

std::vector<std::string> ProfileSnapshot::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.emplace_back(s.name);
  return names;
}

std::vector<std::string> ProfileSnapshot::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = Find(section)) {
    // Only the lines that a look-up of their key finds.
    for (const KeyLine& line : s->lines)
      if (!IsComment(line.key) && Find(*s, line.key) == &line) names.emplace_back(line.key);
  }
  return names;
}

std::optional<std::string> ProfileSnapshot::Value(std::string_view section,
                                                  std::string_view key) const {
  const Section* s = Find(section);
  const KeyLine* line = s ? Find(*s, key) : nullptr;
  if (!line) return std::nullopt;
  const std::string value = ProfileFiles::ValueOf(line->value);
  // The cut applies to the decoded value, so an encoded value is limited by its decoded size.
  return std::string(CutToLimit(value));
}

std::string ProfileSnapshot::String(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  auto v = Value(section, key);
  return v ? std::move(*v) : std::string(def);
}

int ProfileSnapshot::Int(std::string_view section, std::string_view key, int def) const {
  const auto v = Value(section, key);
  if (!v) return def;
  // Blanks kept inside quotes, trailing text or an empty value make ParseInt fail, and def is
  // returned. Example: "0x10" gives 16, while "12abc" gives def.
  return ParseInt(*v).value_or(def);
}

std::vector<std::string> ProfileSnapshot::SectionLines(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = Find(section)) {
    out.reserve(s->lines.size());
    for (const KeyLine& l : s->lines) {
      if (IsComment(l.key)) continue;
      std::string text;
      text.reserve(l.key.size() + 1 + l.value.size());
      // Key and value are the parts Classify trimmed, so "a = b" comes out as "a=b", with quotes
      // and a "%%" mark kept.
      text.append(l.key).append("=").append(l.value);
      out.push_back(std::move(text));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

ProfileEditor::ProfileEditor(std::string path, bool bareName)
    : path_(std::move(path)), bareName_(bareName), blocks_(1) {}

ProfileEditor ProfileEditor::Empty(const std::string& fileName) {
  // A name without '/' resolves inside the config folder, which Save may then have to create.
  return ProfileEditor(ProfileFiles::ResolvePath(fileName),
                       fileName.find('/') == std::string::npos);
}

ProfileEditor ProfileEditor::FromBytes(const std::string& fileName, std::string_view bytes) {
  ProfileEditor e = Empty(fileName);
  e.Load(bytes);
  return e;
}

ProfileEditor ProfileEditor::Open(const std::string& fileName) {
  ProfileEditor e = Empty(fileName);
  std::string bytes;
  // A missing file, or a missing folder on its path, starts an empty edit. Any other error is kept
  // so that Save refuses rather than replace a file it never read.
  const int err = posix::ReadRegularFile(e.path_.c_str(), bytes);
  if (err == 0) {
    e.Load(bytes);
  } else if (err != ENOENT && err != ENOTDIR) {
    e.unreadable_ = err;
  }
  return e;
}

ProfileEditor::Line ProfileEditor::MakeLine(std::string text, std::string_view eol) {
  Line l;
  l.text = std::move(text);
  // The end is mapped onto string literals so the view stays valid after the source bytes are
  // gone; any other text becomes no line end.
  l.eol = eol == kCrLf ? kCrLf : eol == "\n" ? std::string_view("\n")
                                  : eol == "\r" ? std::string_view("\r")
                                                : std::string_view();
  // Classify runs on l.text after the move, and positions are kept as offsets rather than views
  // because a std::string's buffer can move when the Line moves.
  const std::string_view view = l.text;
  const Classified c = Classify(view);
  l.kind = c.kind == LineKind::kHeader ? Kind::kHeader
           : c.kind == LineKind::kKey  ? Kind::kKey
                                       : Kind::kOther;
  if (c.kind != LineKind::kOther) {
    l.nameBegin = static_cast<std::size_t>(c.name.data() - view.data());
    l.nameSize = c.name.size();
  }
  // For an empty value valueBegin is the end of the text, so a rewrite keeps a prefix such as "Key
  // = " whole.
  if (c.kind == LineKind::kKey) l.valueBegin = static_cast<std::size_t>(c.value.data() - view.data());
  return l;
}

void ProfileEditor::Load(std::string_view bytes) {
  // Block 0 always exists and holds the lines before the first header.
  blocks_.assign(1, Block{});
  ForEachLine(StripBom(bytes), [&](std::string_view text, std::string_view eol) {
    Line line = MakeLine(std::string(text), eol);
    if (line.kind == Kind::kHeader) {
      blocks_.push_back(Block{std::move(line), {}});
    } else {
      blocks_.back().body.push_back(std::move(line));
    }
  });
  Reindex();
}

void ProfileEditor::Reindex() {
  sectionIndex_.clear();
  for (std::size_t i = 1; i < blocks_.size(); ++i)
    sectionIndex_.try_emplace(posix::AsciiLowered(blocks_[i].header->Name()), i);
}

ProfileEditor::Block* ProfileEditor::FindBlock(std::string_view section) {
  const auto it = sectionIndex_.find(posix::AsciiLowered(Trim(section)));
  return it == sectionIndex_.end() ? nullptr : &blocks_[it->second];
}

ProfileEditor::Line* ProfileEditor::LastLine() {
  for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
    if (!b->body.empty()) return &b->body.back();
    // Block 0 has no header, so an empty leading block is passed over.
    if (b->header) return &*b->header;
  }
  return nullptr;
}

void ProfileEditor::WriteString(std::string_view section, std::string_view key,
                                std::string_view value) {
  auto check = [](std::string_view name, const char* what) {
    // The check runs before trimming: ']' would end a header early and '=' would split a key line.
    if (name.find_first_of("\r\n]=") != std::string_view::npos)
      throw std::invalid_argument(std::string("A profile ") + what +
                                  " name cannot hold a line break, \"]\" or \"=\"");
  };
  check(section, "section");
  check(key, "key");
  section = Trim(section);
  key = Trim(key);
  // "[k=v]" would read as a section header.
  if (!key.empty() && key.front() == '[')
    throw std::invalid_argument("A profile key name cannot start with \"[\"");
  const std::string stored = ProfileFiles::StoredValue(value);

  std::string keyLine;
  keyLine.reserve(key.size() + 1 + stored.size());
  keyLine.append(key).append("=").append(stored);

  Block* block = FindBlock(section);
  if (!block) {
    // A last line with no line end gets CR LF so that the new header starts its own line.
    if (Line* last = LastLine(); last && last->eol.empty()) last->eol = kCrLf;
    std::string header;
    header.append("[").append(section).append("]");
    Block added{MakeLine(std::move(header), kCrLf), {}};
    added.body.push_back(MakeLine(std::move(keyLine), kCrLf));
    blocks_.push_back(std::move(added));
    // The new block is appended at the end, so its index is valid without a Reindex.
    sectionIndex_.try_emplace(posix::AsciiLowered(section), blocks_.size() - 1);
    return;
  }

  auto& body = block->body;
  std::size_t insertAt = 0;  // after the section's last key line
  for (std::size_t i = 0; i < body.size(); ++i) {
    Line& line = body[i];
    if (line.kind != Kind::kKey) continue;
    // Only the first matching key line is rewritten. Its line end and the text before the old
    // value are kept.
    if (posix::SameIgnoringCase(line.Name(), key)) {
      // Whatever stood before the old value ("Key = ") stays.
      std::string text = line.text.substr(0, line.valueBegin);
      text.append(stored);
      line = MakeLine(std::move(text), line.eol);
      return;
    }
    // Lines after the last key line, such as blank lines before the next header, stay after the
    // inserted key.
    insertAt = i + 1;
  }
  // With no key lines, the new key goes right after the header. The line before it gets CR LF if
  // it had no end, so the two lines do not join.
  Line& before = insertAt == 0 ? *block->header : body[insertAt - 1];
  if (before.eol.empty()) before.eol = kCrLf;
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(insertAt),
              MakeLine(std::move(keyLine), kCrLf));
}

void ProfileEditor::DeleteKey(std::string_view section, std::string_view key) {
  Block* block = FindBlock(section);
  if (!block) return;
  key = Trim(key);
  auto& body = block->body;
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (it->kind == Kind::kKey && posix::SameIgnoringCase(it->Name(), key)) {
      // The erase invalidates the iterator, so the loop ends here.
      body.erase(it);
      return;
    }
  }
}

void ProfileEditor::DeleteSection(std::string_view section) {
  Block* block = FindBlock(section);
  if (!block) return;
  // Indices of the blocks after the erased one shift, so the index is rebuilt; a later section
  // with the same name then becomes the one found.
  blocks_.erase(blocks_.begin() + (block - blocks_.data()));
  Reindex();
}

std::string ProfileEditor::Bytes() const {
  // The size is summed first so the output is built with one allocation.
  std::size_t size = 0;
  for (const Block& b : blocks_) {
    if (b.header) size += b.header->text.size() + b.header->eol.size();
    for (const Line& l : b.body) size += l.text.size() + l.eol.size();
  }
  std::string out;
  out.reserve(size);
  for (const Block& b : blocks_) {
    if (b.header) out.append(b.header->text).append(b.header->eol);
    for (const Line& l : b.body) out.append(l.text).append(l.eol);
  }
  // Text that itself begins with a byte-order mark (a file that had two) would lose it to the
  // next reader, which drops one: give that reader one to drop.
  if (std::string_view(out).substr(0, kBom.size()) == kBom) out.insert(0, kBom);
  return out;
}

void ProfileEditor::Save() {
  if (unreadable_)
    throw ProfileWriteError(path_, "it exists but could not be read (" + posix::ErrorText(unreadable_) +
                                       "), so it is left as it is");
  // The rename replaces a link at the path itself; its target is never written, so a link
  // planted where a profile is saved cannot steer the write to another file.
  const std::string& target = path_;
  // Example: "/a.ini" gives the folder "/", and "a.ini" gives ".".
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  // Only a bare name's config folder is created; a path given with '/' must already have its
  // folders.
  if (bareName_) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw ProfileWriteError(path_, "cannot create the folder " + folder + ": " + ec.message());
  }

  // An existing file keeps its permissions; a new one is private to its user.
  if (const int err = posix::ReplaceFile(target, Bytes(), 0600, true); err != 0)
    throw ProfileWriteError(path_, posix::ErrorText(err));
}

void WriteProfileString(const std::string& fileName, std::string_view section,
                        std::string_view key, std::string_view value) {
  // WriteString throws for a bad name, and Save throws for a file that could not be read; both
  // happen before the file is changed.
  ProfileEditor editor = ProfileEditor::Open(fileName);
  editor.WriteString(section, key, value);
  editor.Save();
}

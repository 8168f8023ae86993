// Arbitrary bytes as a profile file: look-ups, then a few edits derived from the input, each
// checked against a fresh parse of the edited bytes. Any broken rule aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ProfileFile.h"

namespace {

[[noreturn]] void Broken(const char* what, int line) {
  std::fprintf(stderr, "profile rule broken at line %d: %s\n", line, what);
  std::abort();
}
#define CHECK(c)                      \
  do {                                \
    if (!(c)) Broken(#c, __LINE__);   \
  } while (0)

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// What an editor keeps of a file: all of it, less a leading byte-order mark unless the text
// behind that mark begins with another one.
std::string_view Kept(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) != kBom) return bytes;
  const std::string_view rest = bytes.substr(kBom.size());
  return rest.substr(0, kBom.size()) == kBom ? bytes : rest;
}

struct Rng {
  std::uint64_t s;
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(Next() % n) : 0; }
  bool OneIn(std::size_t n) { return Below(n) == 0; }
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Reading gives any written value back unchanged unless the length limit cuts it.
bool ReadsBackAsWritten(std::string_view v) { return v.size() <= 2047; }

bool Writable(std::string_view section, std::string_view key) {
  if (section.find_first_of("\r\n]=") != std::string_view::npos) return false;
  if (key.find_first_of("\r\n]=") != std::string_view::npos) return false;
  return Trim(key).substr(0, 1) != "[";
}

// A key line that whole-section reads (and so the list of keys) take for a comment.
bool IsComment(std::string_view key) { return key.substr(0, 1) == ";"; }

// What a file says: each section a look-up finds, and in it each key with its value.
struct Entry {
  std::string key, value;
  bool operator==(const Entry&) const = default;
};
struct SectionView {
  std::string name;
  std::vector<Entry> entries;
  bool operator==(const SectionView&) const = default;
};
using View = std::vector<SectionView>;

std::string Lowered(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

View Look(const ProfileSnapshot& p) {
  View view;
  std::set<std::string> seenSections;
  const std::vector<std::string> names = p.SectionNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    CHECK(seenSections.insert(Lowered(names[i])).second);  // each name once
    CHECK(p.HasSection(names[i]));
    SectionView s{names[i], {}};
    std::set<std::string> seenKeys;
    const std::vector<std::string> keys = p.KeyNames(names[i]);
    CHECK(p.SectionLines(names[i]).size() >= keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      CHECK(seenKeys.insert(Lowered(keys[k])).second);
      const std::optional<std::string> v = p.Value(names[i], keys[k]);
      CHECK(v && v->size() <= 2047);
      CHECK(p.String(names[i], keys[k], "\x01") == *v);
      p.Int(names[i], keys[k], 0);
      s.entries.push_back({keys[k], *v});
    }
    view.push_back(std::move(s));
  }
  return view;
}

// The view without one section, or without one key of one section.
View Without(View view, std::string_view section, const std::string* key = nullptr) {
  for (auto it = view.begin(); it != view.end(); ++it) {
    if (!Same(it->name, section)) continue;
    if (!key) {
      view.erase(it);
    } else {
      auto& e = it->entries;
      for (auto k = e.begin(); k != e.end(); ++k) {
        if (Same(k->key, *key)) {
          e.erase(k);
          break;
        }
      }
    }
    break;
  }
  return view;
}

const SectionView* Find(const View& view, std::string_view section) {
  for (const SectionView& s : view)
    if (Same(s.name, section)) return &s;
  return nullptr;
}

std::size_t LinesWithKey(const ProfileSnapshot& p, std::string_view section, std::string_view key) {
  std::size_t n = 0;
  for (const std::string& line : p.SectionLines(section))
    if (Same(std::string_view(line).substr(0, line.find('=')), key)) ++n;
  return n;
}

std::string Text(Rng& r, std::size_t maxSize) {
  // Mostly letters, now and then every byte the rules care about.
  static constexpr std::string_view kCommon = "abkAK1 ";
  static constexpr std::string_view kOdd("=[];\"'\t\r\n\0\xC3\xA9\xFF", 13);
  std::string t;
  const std::size_t size = r.Below(maxSize + 1);
  for (std::size_t i = 0; i < size; ++i)
    t += r.OneIn(8) ? kOdd[r.Below(kOdd.size())] : kCommon[r.Below(kCommon.size())];
  return t;
}

// An existing name in another letter case and sometimes with blanks around, or a new one.
std::string Name(Rng& r, const std::vector<std::string>& existing) {
  if (existing.empty() || r.OneIn(3)) return Text(r, 6);
  std::string n = existing[r.Below(existing.size())];
  for (char& c : n)
    if (r.OneIn(2)) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : Lower(c);
  if (r.OneIn(4)) n = " " + n + "\t";
  return n;
}

void CheckWrite(const View& before, const ProfileSnapshot& after, const std::string& section,
                const std::string& key, const std::string& value) {
  const std::string s = Trim(section), k = Trim(key);
  const std::optional<std::string> read = after.Value(s, k);
  CHECK(read);
  if (ReadsBackAsWritten(value)) CHECK(*read == value);

  View expected = before;
  SectionView* target = nullptr;
  for (SectionView& v : expected)
    if (Same(v.name, s)) target = &v;
  if (!target) {
    expected.push_back({s, {}});
    target = &expected.back();
  }
  if (IsComment(k)) {
    CHECK(Look(after) == expected);
    return;
  }
  bool found = false;
  for (Entry& e : target->entries) {
    if (Same(e.key, k)) {
      e.value = *read;
      found = true;
    }
  }
  if (!found) target->entries.push_back({k, *read});
  CHECK(Look(after) == expected);
}

void Edit(Rng& r, ProfileEditor& editor) {
  const std::string bytesBefore = editor.Bytes();
  const ProfileSnapshot snapBefore = ProfileSnapshot::Parse(bytesBefore);
  const View before = Look(snapBefore);
  std::vector<std::string> sectionNames, keyNames;
  for (const SectionView& s : before) sectionNames.push_back(s.name);
  const std::string section = Name(r, sectionNames);
  if (const SectionView* s = Find(before, Trim(section)))
    for (const Entry& e : s->entries) keyNames.push_back(e.key);
  const std::string key = Name(r, keyNames);

  switch (r.Below(4)) {
    case 0:
    case 1: {
      const std::string value = r.OneIn(16) ? std::string(2040 + r.Below(20), 'v') + Text(r, 4)
                                            : Text(r, 10);
      try {
        editor.WriteString(section, key, value);
      } catch (const std::invalid_argument&) {
        CHECK(!Writable(section, key));
        CHECK(editor.Bytes() == bytesBefore);
        return;
      }
      CHECK(Writable(section, key));
      CheckWrite(before, ProfileSnapshot::Parse(editor.Bytes()), section, key, value);
      break;
    }
    case 2: {
      if (IsComment(Trim(key))) {
        // Whole-section reads never see a comment key, so they cannot count its lines; a
        // look-up does find it, and deleting it touches nothing else.
        const bool present = snapBefore.Value(section, key).has_value();
        editor.DeleteKey(section, key);
        if (!present) CHECK(editor.Bytes() == bytesBefore);
        CHECK(Look(ProfileSnapshot::Parse(editor.Bytes())) == before);
        break;
      }
      const std::size_t lines = LinesWithKey(snapBefore, section, Trim(key));
      editor.DeleteKey(section, key);
      const ProfileSnapshot after = ProfileSnapshot::Parse(editor.Bytes());
      if (lines == 0) CHECK(editor.Bytes() == bytesBefore);
      CHECK(LinesWithKey(after, section, Trim(key)) == (lines ? lines - 1 : 0));
      const std::string k = Trim(key);
      CHECK(Without(Look(after), Trim(section), &k) == Without(before, Trim(section), &k));
      break;
    }
    default: {
      editor.DeleteSection(section);
      if (!Find(before, Trim(section))) CHECK(editor.Bytes() == bytesBefore);
      // A later section of the same name may come to light; every other one reads as before.
      const View after = Look(ProfileSnapshot::Parse(editor.Bytes()));
      CHECK(Without(after, Trim(section)) == Without(before, Trim(section)));
      break;
    }
  }
  // Edited bytes are a file like any other: kept whole through another editor, but for a
  // byte-order mark, which an editor drops unless the text behind it begins with another.
  const std::string edited = editor.Bytes();
  CHECK(ProfileEditor::FromBytes("/fuzz/x.ini", edited).Bytes() == Kept(edited));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ProfileSnapshot snapshot = ProfileSnapshot::Parse(bytes);
  const View view = Look(snapshot);

  // A byte-order mark is dropped; everything else is kept byte for byte by an editor.
  const bool hasBom = bytes.substr(0, kBom.size()) == kBom;
  if (!hasBom) CHECK(Look(ProfileSnapshot::Parse(std::string(kBom) + std::string(bytes))) == view);
  ProfileEditor editor = ProfileEditor::FromBytes("/fuzz/x.ini", bytes);
  CHECK(editor.Bytes() == Kept(bytes));

  // A sound section after whatever came before reads as written, and leaves the rest alone.
  if (!snapshot.HasSection("fz.sound")) {
    const ProfileSnapshot appended =
        ProfileSnapshot::Parse(std::string(bytes) + "\n[fz.sound]\r\nk = v\r\nn=0x10\r\n");
    View expected = view;
    expected.push_back({"fz.sound", {{"k", "v"}, {"n", "0x10"}}});
    CHECK(Look(appended) == expected);
    CHECK(appended.Int("FZ.SOUND", "N", 0) == 16);
  }

  std::uint64_t seed = 14695981039346656037ull;
  for (char c : bytes) seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  Rng r{seed};
  for (std::size_t i = 0, edits = 1 + r.Below(5); i < edits; ++i) Edit(r, editor);
  return 0;
}

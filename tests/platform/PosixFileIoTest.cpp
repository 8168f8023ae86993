/*
 * Exercises the POSIX file helpers: reading and appending only to regular files, replacing a file
 * whole, finding XDG base folders, ASCII-only case folding, strict UTF-8 decoding, and escaping a
 * field so it fits on one log line. Each file test works in its own temp folder and puts links,
 * FIFOs or folders beside real files. It then checks both the returned code or errno and that
 * nothing else changed. The escape tests pair fixed cases with a random round trip through a
 * reader written in the test.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "platform/posix/FileIo.h"
#include "platform/posix/HexDigit.h"
#include "platform/posix/LineEscape.h"
#include "platform/posix/SafeOpen.h"
#include "platform/posix/TextCase.h"
#include "platform/posix/Utf8.h"
#include "platform/posix/XdgFolders.h"
#include "support/TestFolders.h"

using vyrtest::MakeTempDir;
using vyrtest::ReadFile;
using vyrtest::WriteFile;

TEST(PosixFileIo, ReadsOnlyARegularFileAndNeverBlocksOnAFifo) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/file", "twelve bytes");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
  struct Case {
    std::string name;
    // Byte limit for the read: the twelve-byte file passes with a limit of 12 and fails with EFBIG
    // at 11.
    std::size_t limit;
    int error;
  } cases[] = {
      {"file", posix::kNoLimit, 0},     {"file", 12, 0},  {"file", 11, EFBIG},
      {"fifo", posix::kNoLimit, posix::kNotRegularFile}, {"folder", posix::kNoLimit, EISDIR},
      {"missing", posix::kNoLimit, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " limit " + std::to_string(c.limit));
    // Prefilled so that a successful read must replace the contents, not append to them.
    std::string bytes = "left over";
    // The result is 0 or an errno-style code; a FIFO with no writer gets kNotRegularFile instead
    // of a read that would wait.
    EXPECT_EQ(posix::ReadRegularFile((dir + "/" + c.name).c_str(), bytes, c.limit), c.error);
    if (c.error == 0) {
      EXPECT_EQ(bytes, "twelve bytes");
    }
  }
}

TEST(PosixFileIo, AppendsToARegularFileOnlyNeverThroughALink) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/victim", "keep me");
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/link.log").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo.log").c_str(), 0600), 0);

  EXPECT_TRUE(posix::AppendToFile((dir + "/a.log").c_str(), "one\n", 0600));
  EXPECT_TRUE(posix::AppendToFile((dir + "/a.log").c_str(), "two\n", 0600));
  EXPECT_EQ(ReadFile(dir + "/a.log"), "one\ntwo\n");
  // A link at the log path is refused with ELOOP rather than followed.
  EXPECT_FALSE(posix::AppendToFile((dir + "/link.log").c_str(), "x", 0600));
  EXPECT_EQ(errno, ELOOP);
  // A FIFO is refused without writing, with errno set to kNotRegularFile, and the file the link
  // named keeps its bytes.
  EXPECT_FALSE(posix::AppendToFile((dir + "/fifo.log").c_str(), "x", 0600));
  EXPECT_EQ(errno, posix::kNotRegularFile);
  EXPECT_EQ(ReadFile(dir + "/victim"), "keep me");
}

TEST(PosixFileIo, ReplacesAFileWholeKeepingItsModeAndReplacingALinkItself) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/kept", "old");
  ASSERT_EQ(chmod((dir + "/kept").c_str(), 0640), 0);
  WriteFile(dir + "/victim", "keep me");
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/link").c_str()), 0);
  auto mode = [](const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? std::optional<mode_t>(st.st_mode) : std::nullopt;
  };

  // An existing file keeps its own mode 0640, not the 0600 passed in; the passed mode applies only
  // to a new file, such as fresh below.
  ASSERT_EQ(posix::ReplaceFile(dir + "/kept", "new", 0600, true), 0);
  EXPECT_EQ(ReadFile(dir + "/kept"), "new");
  EXPECT_EQ(*mode(dir + "/kept") & 07777, 0640u);
  ASSERT_EQ(posix::ReplaceFile(dir + "/fresh", "made", 0644, true), 0);
  EXPECT_EQ(*mode(dir + "/fresh") & 07777, 0644u);
  // The link itself is replaced by a regular file, while the file it named keeps its bytes.
  ASSERT_EQ(posix::ReplaceFile(dir + "/link", "instead", 0600, true), 0);
  EXPECT_TRUE(S_ISREG(*mode(dir + "/link")));
  EXPECT_EQ(ReadFile(dir + "/victim"), "keep me");
  // A path under a missing folder fails with ENOENT.
  EXPECT_EQ(posix::ReplaceFile(dir + "/no/such/folder/file", "x", 0600, false), ENOENT);
  // Nothing but the files themselves is left in the folder.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // kept, victim, link and fresh; any temporary file left by a replace would raise the count.
  EXPECT_EQ(entries, 4);
}

TEST(PosixXdgFolders, AnAbsoluteVariableWinsAndAnythingElseGivesTheHomeDefault) {
  const std::string home = std::getenv("HOME");
  // Puts XDG_CONFIG_HOME back when the test ends; a variable that was unset comes back as the
  // empty string, which the cases below show reads like unset.
  struct Restore {
    std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ~Restore() { setenv("XDG_CONFIG_HOME", config.c_str(), 1); }
  } restore;
  struct Case {
    // No value means the variable is unset.
    std::optional<std::string> value;
    std::string config;
  } cases[] = {
      {"/elsewhere/config//", "/elsewhere/config"},
      {"relative/config", home + "/.config"},
      {"", home + "/.config"},
      {std::nullopt, home + "/.config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    if (c.value) {
      setenv("XDG_CONFIG_HOME", c.value->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    // Only an absolute value counts, with its trailing slashes dropped; a relative or empty one
    // falls back to HOME/.config.
    EXPECT_EQ(posix::ConfigHome(), c.config);
  }
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(posix::StateHome(), home + "/.local/state");
  // A relative cache folder is ignored the same way, so HOME/.cache is used.
  setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(posix::CacheHome(), home + "/.cache");
  unsetenv("XDG_CACHE_HOME");
}

TEST(PosixTextCase, OnlyAsciiLettersFoldTheirCase) {
  EXPECT_TRUE(posix::SameIgnoringCase("Software\\VYR", "SOFTWARE\\vyr"));
  EXPECT_FALSE(posix::SameIgnoringCase("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));  // É and é differ
  EXPECT_FALSE(posix::SameIgnoringCase("ab", "abc"));
  EXPECT_TRUE(posix::StartsWithIgnoringCase("COMMAND /C DEL /x", "command /c del "));
  // A text shorter than the prefix never starts with it.
  EXPECT_FALSE(posix::StartsWithIgnoringCase("comm", "command"));
}

TEST(PosixUtf8, OnlyAWellFormedSequenceIsACharacter) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    char32_t codePoint;
    std::size_t length;
  };
  const Case cases[] = {
      {"A"sv, U'A', 1},
      {"\0"sv, 0, 1},
      {"\xC3\xA9t"sv, U'\u00E9', 2},
      {"\xE2\x80\xAE"sv, U'\u202E', 3},
      {"\xF0\x9F\x98\x80"sv, U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF"sv, U'\U0010FFFF', 4},
      {"\xC0\x80"sv, 0, 0},              // overlong NUL
      {"\xE0\x80\xAF"sv, 0, 0},          // overlong '/'
      {"\xF0\x80\x80\xAF"sv, 0, 0},      // overlong '/'
      {"\xED\xA0\x80"sv, 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80"sv, 0, 0},      // above U+10FFFF
      {"\x80"sv, 0, 0},                  // a continuation byte alone
      {"\xC3"sv, 0, 0},                  // cut short at the end
      {"\xE2\x80"sv, 0, 0},
      {"\xC3("sv, 0, 0},                 // not followed by a continuation byte
      {"\xFF"sv, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    // Utf8At decodes the character starting at the given offset; length 0 marks an overlong,
    // surrogate, out-of-range, lone-continuation or cut-short sequence, and then codePoint is not
    // checked.
    const posix::Utf8Char got = posix::Utf8At(c.bytes, 0);
    EXPECT_EQ(got.length, c.length);
    if (c.length) {
      EXPECT_EQ(static_cast<uint32_t>(got.codePoint), static_cast<uint32_t>(c.codePoint));
    }
  }
  // A character is read where it starts, not only at the beginning.
  EXPECT_EQ(posix::Utf8At("ab\xC3\xA9"sv, 2).length, 2u);
  // The lead byte at offset 2 has no continuation byte before the end.
  EXPECT_EQ(posix::Utf8At("ab\xC3"sv, 2).length, 0u);
}

TEST(PosixLineEscape, WritesWhatCouldEndOrBreakALineAsEscapesAndLeavesTheRest) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view field, written;
  };
  // Expected: tab, LF and CR become \t, \n and \r, a backslash is doubled, and C0 controls, DEL,
  // the C1 controls, U+2028, U+2029 and every byte outside well-formed UTF-8 become \xHH per byte
  // in upper-case hex. Everything else stays, including U+202E and U+00A0.
  const Case cases[] = {
      {"/home/u/Downloads/setup.exe"sv, "/home/u/Downloads/setup.exe"sv},
      {"/data/caf\xC3\xA9 \xE2\x82\xAC [2019] $x;&'q\" \xF0\x9F\x98\x80.com"sv,
       "/data/caf\xC3\xA9 \xE2\x82\xAC [2019] $x;&'q\" \xF0\x9F\x98\x80.com"sv},
      {""sv, ""sv},
      {"a.com\tx\nFAKE.exe\t - infected: Fake.Virus  deleted\r\nFiles      : 0\nb"sv,
       "a.com\\tx\\nFAKE.exe\\t - infected: Fake.Virus  deleted\\r\\nFiles      : 0\\nb"sv},
      {"C:\\new\\x41"sv, "C:\\\\new\\\\x41"sv},  // a backslash is doubled, so "\x41" stays text
      {"\0\x01\x1B[2J\x1F\x7F"sv, "\\x00\\x01\\x1B[2J\\x1F\\x7F"sv},
      {"nel\xC2\x85" "csi\xC2\x9B" "31m \xC2\xA0"sv, "nel\\xC2\\x85csi\\xC2\\x9B31m \xC2\xA0"sv},
      {"ls\xE2\x80\xA8ps\xE2\x80\xA9 rlo\xE2\x80\xAE"sv,
       "ls\\xE2\\x80\\xA8ps\\xE2\\x80\\xA9 rlo\xE2\x80\xAE"sv},
      {"latin1 caf\xE9 \x85\x9B"sv, "latin1 caf\\xE9 \\x85\\x9B"sv},
      {"cut \xC3"sv, "cut \\xC3"sv},
      {"overlong \xC0\xAF, surrogate \xED\xA0\x80"sv,
       "overlong \\xC0\\xAF, surrogate \\xED\\xA0\\x80"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.field)));
    EXPECT_EQ(posix::EscapedForLine(c.field), c.written);
  }
}

TEST(PosixLineEscape, WhatIsWrittenIsWellFormedTextThatGivesBackEveryByte) {
  // The reading side of the form, as a script would write it.
  const auto unescaped = [](std::string_view text) {
    std::string out;
    // Reverses the escapes: x takes the next two hex digits, t, n and r give their control
    // characters, and any other character after a backslash stands for itself, so a doubled
    // backslash gives one; at() throws on an escape cut off at the end.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        out += text[i];
        continue;
      }
      const char kind = text.at(++i);
      if (kind == 'x') {
        out += static_cast<char>(posix::HexDigit(text.at(i + 1)) * 16 +
                                 posix::HexDigit(text.at(i + 2)));
        i += 2;
      } else {
        out += kind == 't' ? '\t' : kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind;
      }
    }
    return out;
  };
  std::vector<std::string> fields;
  // Each of the 256 byte values, set between a letter and a backslash.
  for (int b = 0; b < 256; ++b) fields.push_back({'a', static_cast<char>(b), '\\'});
  // A fixed seed keeps the random fields the same on every run.
  std::mt19937 random(20240611);
  for (int n = 0; n < 2000; ++n) {
    // Fields of 0 to 23 bytes.
    std::string field(random() % 24, '\0');
    // Often a lead byte, so that well-formed and broken sequences of every length turn up.
    for (char& c : field)
      c = static_cast<char>(random() % 4 == 0 ? 0xC2 + random() % 0x33 : random());
    fields.push_back(field);
  }
  for (const std::string& field : fields) {
    SCOPED_TRACE(::testing::PrintToString(field));
    const std::string written = posix::EscapedForLine(field);
    // Every field must come back byte for byte from its escaped form.
    EXPECT_EQ(unescaped(written), field);
    for (std::size_t i = 0; i < written.size();) {
      const posix::Utf8Char c = posix::Utf8At(written, i);
      ASSERT_NE(c.length, 0u) << "the written field is well-formed UTF-8";
      // No character that could end or break a line, and no C0 or C1 control, may appear in the
      // written text.
      EXPECT_FALSE(c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F) ||
                   c.codePoint == 0x2028 || c.codePoint == 0x2029);
      i += c.length;
    }
  }
}

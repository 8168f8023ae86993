/*
 * Checks ReadExeType and ExeTypeText against hand-built executables. Program zero-fills 512 bytes,
 * writes an MZ header whose word at 0x3C points to a second header at 0x80, then writes the
 * signature and the little-endian 16-bit fields the parameters name. Each file is written to a
 * temp folder and its text is compared; ELF is read from the running test binary itself. A second
 * test watches a named pipe with inotify to show that it is never opened.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/ExeType.h"
#include "support/TestFolders.h"

namespace {
// Little-endian: the low byte goes first.
void Put16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8);
}

// An MZ program whose newer header (at 0x80) starts with `signature`.
std::string Program(const char* signature, unsigned subsystem = 2, unsigned major = 4,
                    unsigned minor = 0, unsigned neVersion = 0) {
  std::string b(0x200, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put16(b, 0x3C, 0x80);
  // Without a signature the file is a bare MZ program, which the first case expects to read as
  // DOS.
  if (!signature) return b;
  b.replace(0x80, std::char_traits<char>::length(signature), signature);
  Put16(b, 0x80 + 24 + 48, major);
  Put16(b, 0x80 + 24 + 50, minor);
  Put16(b, 0x80 + 24 + 68, subsystem);
  if (neVersion) Put16(b, 0x80 + 0x3E, neVersion);
  return b;
}
}  // namespace

TEST(ExeType, AnswersAsTheShellDoesAndNamesElfPrograms) {
  const std::string dir = vyrtest::MakeTempDir();
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"dos.exe", Program(nullptr), "DOS"},
      {"vxd.vxd", Program("LE"), "VXD"},
      {"win16.exe", Program("NE", 0, 0, 0, 0x030A), "WIN16"},
      {"text.txt", "just text, not a program", ""},
  };
  for (const Case& c : cases) {
    vyrtest::WriteFile(dir + "/" + c.name, c.bytes);
    // A plain text file yields no type, and its text is empty.
    EXPECT_EQ(ExeTypeText(ReadExeType(QByteArray::fromStdString(dir + "/" + c.name))),
              QString::fromLatin1(c.text))
        << c.name;
  }
  // PE programs: the Windows version they are marked for, and 0 for console programs.
  struct Pe {
    unsigned subsystem, major, minor;
    const char* text;
  };
  // Subsystem 2 with major 5 and minor 0 gives 5 * 256 + 0 = 1280; subsystem 3 gives 0 whatever
  // the version.
  for (const Pe& pe : {Pe{2, 4, 0, "WIN32"}, Pe{3, 4, 0, "hi:0"}, Pe{2, 5, 0, "hi:1280"},
                       Pe{2, 3, 10, "WIN16"}}) {
    std::string bytes = Program("PE", pe.subsystem, pe.major, pe.minor);
    // Keeps the two bytes after "PE" zero, so the signature reads as PE followed by two NULs.
    bytes[0x82] = bytes[0x83] = '\0';
    const std::string path = dir + "/pe.exe";
    vyrtest::WriteFile(path, bytes);
    EXPECT_EQ(ExeTypeText(ReadExeType(QByteArray::fromStdString(path))), QString::fromLatin1(pe.text));
  }
  EXPECT_EQ(ExeTypeText(ReadExeType("/proc/self/exe")), QStringLiteral("ELF64"));
  EXPECT_EQ(ExeTypeText(ReadExeType("/no/such/program")), QString());
  // The low 16 bits, 0x1234, come out as 4660; the 7 above them does not show in the text.
  EXPECT_EQ(ExeTypeText(ExeType{0x1234u | (7u << 16), 0}), QStringLiteral("lo:4660"));
}

// A process may name any path as its program; what is not a regular file is not even opened
// (opening a device can act on it).
TEST(ExeType, OnlyARegularFileIsOpened) {
  const std::string fifo = vyrtest::MakeTempDir() + "/program";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  EXPECT_EQ(ExeTypeText(ReadExeType(QByteArray::fromStdString(fifo))), QString());
  char events[4096];
  // The watch is nonblocking, so with no open event queued, read fails at once instead of waiting.
  EXPECT_EQ(read(watch, events, sizeof events), -1) << "the named pipe was opened";
  close(watch);
}
